#pragma once

#include <optional>
#include <string_view>

#include "tessel/store/value.h"

namespace quorix::import {

// A date and time as browsers write them in their people's locales: "2024/3/9 14:05:59",
// "3/9/2024, 2:05:59 PM", "09/03/2024, 14:05:59", "9.3.2024, 14:05:59", or ISO 8601. Times
// without a zone are local; fields beyond their range carry over as in calendar arithmetic.
// None when the text is none of these.
std::optional<tessel::store::DateTime> parseExportDate(std::string_view text);

}  // namespace quorix::import
