#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quorix_app/core/tools/tool_func.h"

namespace quorix::tools {

// The signed-in account's token and the service it belongs to.
struct AccountAccess {
  // The service's base address; only requests below it get the token.
  std::string baseUrl;
  // The stored token, if the user is signed in.
  std::function<std::optional<std::string>()> token;
};

// Sends an HTTP request through the shared client and hands the body to the model.
class TfHttpReq : public ToolFunc {
 public:
  explicit TfHttpReq(AccountAccess account) : account_(std::move(account)) {}

  std::string name() const override { return "httpReq"; }
  std::string description() const override;
  tessel::store::Value parameters() const override;
  std::string summary(const tessel::store::Value& args) const override;
  std::vector<CallDetail> details(const tessel::store::Value& args) const override;
  tessel::Task<ToolResult> run(tessel::store::Value args, ToolRun run) override;

 private:
  AccountAccess account_;
};

// Whether `url` lies below `base`: the same scheme, host and port, and a path under the
// base's path.
bool isBelow(const std::string& url, const std::string& base);

}  // namespace quorix::tools
