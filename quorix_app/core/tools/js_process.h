#pragma once

#include <chrono>
#include <string>

#include "tessel/async/task.h"

namespace quorix::tools {

// The helper program that runs scripts, and how long one run may take.
struct JsRunner {
  std::string path;
  std::chrono::milliseconds timeLimit = std::chrono::seconds(30);

  // The helper installed beside the running program.
  static JsRunner besideProgram();
};

// Runs `code` in a new helper process and gives the result text. Fails with the helper's
// reason, or when the time limit passes (the helper is then killed). The process gets no
// descriptors of ours beyond its three pipes and is killed if the run is dropped.
tessel::Task<std::string> runJs(JsRunner runner, std::string code);

}  // namespace quorix::tools
