#pragma once

#include <vector>

#include "quorix_app/core/mcp/mcp_client.h"

namespace quorix::mcp {

// The tools of one page of a tools/list result; entries without a name are skipped.
std::vector<Tool> toolsOf(const tessel::store::Value& listResult);

// A tools/call result: each content item decoded (base64 data to bytes), items of kinds this
// client does not know skipped, the structured result and the error flag kept.
CallResult callResultOf(const tessel::store::Value& result);

}  // namespace quorix::mcp
