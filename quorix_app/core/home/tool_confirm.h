#pragma once

#include <string>

#include "tessel/async/task.h"

namespace quorix::home {

// Whether the tool `toolName` may run the call `helpText` describes: yes at once when the
// user allowed it for good, otherwise the home screen's question. Ticking "don't show
// again" and choosing OK allows the tool for good.
tessel::Task<bool> askToolConfirm(std::string toolName, std::string helpText);

}  // namespace quorix::home
