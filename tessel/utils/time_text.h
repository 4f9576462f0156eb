#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessel {

// How long ago, in the largest whole unit that fits: days, hours, or minutes, and
// seconds under one minute ("5 minutes"). The sign of `age` is ignored.
std::string toAgoStr(std::chrono::microseconds age);

// The local date and time of `micros` since the epoch: 2024-05-01 09:05:07.
std::string ymdhms(int64_t micros);

}  // namespace tessel
