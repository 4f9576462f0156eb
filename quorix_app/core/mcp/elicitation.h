#pragma once

#include "quorix_app/core/mcp/mcp_client.h"

namespace quorix::mcp {

// The answer to an elicitation request: accepted content with the schema's defaults for the
// fields the person left out, or the action alone.
tessel::store::Value elicitationResult(const ElicitationAnswer& answer,
                                       const tessel::store::Value& requestedSchema);

}  // namespace quorix::mcp
