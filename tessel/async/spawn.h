#pragma once

#include <exception>

#include "tessel/async/task.h"

namespace tessel {

// Prints an error that nothing caught: "[ZONE] " + its text, a line break and its stack trace.
void reportUncaught(const std::exception_ptr& error);

namespace detail {
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

template <class T>
Detached runDetached(Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportUncaught(std::current_exception());
  }
}
}  // namespace detail

// Starts work nobody waits for. It runs up to its first wait before spawn returns; an
// error escaping it is reported by the zone.
template <class T>
void spawn(Task<T> task) {
  detail::runDetached(std::move(task));
}

}  // namespace tessel
