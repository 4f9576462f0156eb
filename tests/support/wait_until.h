#pragma once

#include <chrono>
#include <functional>

#include "tessel/async/run_until.h"
#include "tessel/async/timer.h"

namespace tessel::testing {

namespace detail {
inline Task<void> pollUntil(std::function<bool()> done) {
  while (!done()) co_await sleepFor(std::chrono::milliseconds(2));
}
inline Task<void> pause(std::chrono::milliseconds delay) { co_await sleepFor(delay); }
}  // namespace detail

// Drives the main loop until `done` holds, for work the test cannot await directly; fails
// like runUntil when it does not hold within `timeout`.
inline void waitUntil(std::function<bool()> done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  runUntil(detail::pollUntil(std::move(done)), timeout);
}

// Drives the main loop for `delay`, for work that ends out of the test's sight (a write
// handed to a store, a notification that must not come).
inline void runFor(std::chrono::milliseconds delay) { runUntil(detail::pause(delay)); }

}  // namespace tessel::testing
