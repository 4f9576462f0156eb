#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace quorix::js_runner {

// What a run ends with: the result text, or the reason it failed.
struct Outcome {
  bool ok = false;
  std::string text;
};

// One script in a fresh engine with fetch, XMLHttpRequest and timers. A thrown error is a
// result, not a failure; a returned promise is waited for on the thread's main loop.
class ScriptRun {
 public:
  ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;
  ~ScriptRun();

  Outcome run(const std::string& code);

 private:
  static void onSettled(gboolean fulfilled, const char* text, gpointer self);

  JSCContext* context_;
  GMainLoop* loop_;
  std::optional<Outcome> settled_;
};

}  // namespace quorix::js_runner
