/*
 * Defines the JavaScript tool. The description lists the names of the user's stored scripts. A run
 * takes the model's code, or the text of a stored script, and executes it in a fresh helper
 * through runJs, returning the output. Inline code wins over a script name.
 */
#include "quorix_app/core/tools/tf_js.h"

#include <chrono>

#include "quorix_app/core/tools/tool_args.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/timer.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::tools {

using tessel::store::Map;
using tessel::store::Value;

namespace {

// The "code" argument, else the text of the stored script "scriptName" names.
std::optional<std::string> scriptCode(const Value& args) {
  // Inline code is used even when scriptName is also given. An unknown name, or neither argument,
  // gives nullopt. If several stored scripts share a name, the first one wins.
  if (auto code = textIfAny(args, "code")) return code;
  const auto name = textIfAny(args, "scriptName");
  if (!name) return std::nullopt;
  for (auto& [stored, text] : store::Stores::tool().jsScripts()) {
    if (stored == *name) return std::move(text);
  }
  return std::nullopt;
}

}  // namespace

std::string TfJs::description() const {
  std::string text =
      "This tool has a quickjs runtime, you can generate some JS code to run, \n"
      "like calculation and etc.\n\n";
  const auto scripts = store::Stores::tool().jsScripts();
  if (!scripts.empty()) {
    text += "Also, there are some users' scripts that can be run in this tool:\n";
    for (const auto& [name, code] : scripts) {
      // Names are separated by newlines. The address test skips the separator before the first
      // name.
      if (&name != &scripts.front().first) text += "\n";
      text += name;
    }
  }
  return text + "\n\nYou need to return the value user wanted at end.\n";
}

Value TfJs::parameters() const {
  return objectSchema(Map{{"code", schemaProperty("string", "The code to run")},
                          {"scriptName", schemaProperty("string", "The stored js script to run")}});
}

std::string TfJs::summary(const Value&) const { return l10n::l10n.jsToolHelp(); }

std::vector<CallDetail> TfJs::details(const Value& args) const {
  // A stored script is shown as its text, so the person sees what would run.
  return {{l10n::l10n.script(), scriptCode(args).value_or(""), true}};
}

tessel::Task<ToolResult> TfJs::run(Value args, ToolRun run) {
  const std::optional<std::string> code = scriptCode(args);
  // With no code to run, the call gives no result rather than an error.
  if (!code) co_return std::nullopt;
  run.log(tessel::l10n::LibL10n::current().execute() + " JavaScript: " + *code);
  co_await tessel::sleepFor(std::chrono::milliseconds(50), run.cancelled);
  // Errors from runJs, a timeout and cancellation all propagate out of run.
  std::string result = co_await runJs(runner_, *code, run.cancelled);
  run.log(result);
  co_await tessel::sleepFor(std::chrono::milliseconds(50), run.cancelled);
  co_return std::vector{textPiece(std::move(result))};
}

}  // namespace quorix::tools
