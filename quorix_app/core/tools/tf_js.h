#pragma once

#include "quorix_app/core/tools/js_process.h"
#include "quorix_app/core/tools/tool_func.h"

namespace quorix::tools {

// Runs a script the model wrote, or one the user stored, and hands back its result.
class TfJs : public ToolFunc {
 public:
  explicit TfJs(JsRunner runner) : runner_(std::move(runner)) {}

  std::string name() const override { return "js"; }
  // Lists the user's stored scripts as they are now.
  std::string description() const override;
  tessel::store::Value parameters() const override;
  std::string summary(const tessel::store::Value& args) const override;
  std::vector<CallDetail> details(const tessel::store::Value& args) const override;
  tessel::Task<ToolResult> run(tessel::store::Value args, ToolRun run) override;

 private:
  JsRunner runner_;
};

}  // namespace quorix::tools
