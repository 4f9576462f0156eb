#pragma once

#include "quorix_app/core/tools/tool_func.h"

namespace quorix::tools {

// Appends a note to the memories every later request carries.
class TfMemory : public ToolFunc {
 public:
  std::string name() const override { return "memory"; }
  std::string description() const override;
  tessel::store::Value parameters() const override;
  std::string summary(const tessel::store::Value& args) const override;
  std::vector<CallDetail> details(const tessel::store::Value& args) const override;
  tessel::Task<ToolResult> run(tessel::store::Value args, ToolRun run) override;
};

}  // namespace quorix::tools
