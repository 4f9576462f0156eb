#pragma once

#include "quorix_app/core/tools/tool_func.h"

namespace quorix::tools {

// Appends a note to the memories every later request carries.
class TfMemory : public ToolFunc {
 public:
  std::string name() const override { return "memory"; }
  std::string l10nName() const override;
  std::string description() const override;
  tessel::store::Value parameters() const override;
  std::string help(const tessel::store::Value& args) const override;
  tessel::Task<ToolResult> run(tessel::store::Value args, ToolCalls::Log log) override;
};

}  // namespace quorix::tools
