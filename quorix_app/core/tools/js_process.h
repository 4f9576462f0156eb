#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "tessel/async/task.h"

namespace quorix::tools {

// The helper program that runs scripts, and how long one run may take.
struct JsRunner {
  std::string path;
  std::chrono::milliseconds timeLimit = std::chrono::seconds(30);

  // The running program's helper (see `helperPathFor`).
  static JsRunner ofThisProgram();
};

// Where the helper of a program in `programDir` lives: beside it in a build tree, else in the
// helper folder of the installed layout, found relative to the program so an installed tree
// can move.
std::string helperPathFor(const std::string& programDir);

// Runs `code` in a new helper process and gives the result text. Fails with the helper's
// reason, or when the time limit passes (the helper is then killed). The process gets no
// descriptors of ours beyond its three pipes and is killed if the run is dropped or
// `cancelled` fires, which ends the run with CancelledError.
tessel::Task<std::string> runJs(JsRunner runner, std::string code,
                                GCancellable* cancelled = nullptr);

}  // namespace quorix::tools
