#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The current time in microseconds since the Unix epoch.
int64_t nowMicros();
// The same in milliseconds; earlier times round down.
int64_t nowMillis();

// The local date-time of `micros` as ISO 8601 without a zone: milliseconds always, the
// three microsecond digits only when they are not zero (2024-05-01T09:05:07.250).
std::string toIso8601Local(int64_t micros);

// The local date and time of `millis` to the minute, as a person reads it: 2024-05-01 09:05.
std::string localDateTimeText(int64_t millis);

// Microseconds since the epoch of an ISO 8601 date-time; one without a zone is local time.
std::optional<int64_t> parseIso8601(std::string_view text);

}  // namespace tessel
