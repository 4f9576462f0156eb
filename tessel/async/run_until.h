#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "tessel/async/task.h"
#include "tessel/error/error.h"

namespace tessel {

namespace detail {

// Iterates the thread-default main context until `done` is set or `timeout` passes.
// Returns whether `done` was set.
bool iterateUntil(const bool& done, std::chrono::milliseconds timeout);

template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
  bool done = false;
};

template <class T>
Task<void> capture(Task<T> task, Outcome<T>& outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  outcome.done = true;
}

// Owns the frame that waits on a task: a task destroyed unfinished never resumes its
// waiter, so the waiter's frame is freed here, finished or not.
class [[nodiscard]] Starter {
 public:
  struct promise_type {
    Starter get_return_object() noexcept {
      return Starter(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  Starter(Starter&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
  Starter& operator=(Starter&&) = delete;
  ~Starter() {
    if (frame_) frame_.destroy();
  }

 private:
  explicit Starter(std::coroutine_handle<promise_type> frame) : frame_(frame) {}
  std::coroutine_handle<promise_type> frame_;
};
// Suspends on `task` without owning it; the caller keeps the task, which it may destroy
// unfinished, and the frame returned.
inline Starter start(Task<void>& task) { co_await task; }

}  // namespace detail

// Drives the main loop until `task` finishes and returns its result (or rethrows its
// error). Past `timeout` the task is destroyed and an Error is thrown. For tests and
// benchmark drivers only: the app never nests a main loop.
template <class T>
T runUntil(Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  detail::Outcome<T> outcome;
  Task<void> captured = detail::capture(std::move(task), outcome);
  const detail::Starter started = detail::start(captured);
  if (!detail::iterateUntil(outcome.done, timeout)) {
    throw Error("runUntil: the task did not finish within " + std::to_string(timeout.count()) +
                " ms");
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

}  // namespace tessel
