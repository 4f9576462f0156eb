#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "tessel/async/task.h"

namespace tessel {

namespace detail {

struct JoinState {
  size_t remaining = 0;
  std::exception_ptr firstError;
  std::coroutine_handle<> waiter;

  void finishOne() {
    if (--remaining == 0 && waiter) std::exchange(waiter, {}).resume();
  }
};

struct Joined {
  struct promise_type {
    Joined get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

inline Joined runJoined(Task<void> task, std::shared_ptr<JoinState> state) {
  try {
    co_await std::move(task);
  } catch (...) {
    if (!state->firstError) state->firstError = std::current_exception();
  }
  state->finishOne();
}

struct JoinAwaiter {
  std::shared_ptr<JoinState> state;
  // A whenAll dropped while it waits is not resumed by the tasks that end later.
  ~JoinAwaiter() { state->waiter = {}; }
  // Drops the guard count taken while starting; ready when everything already finished.
  bool await_ready() noexcept { return --state->remaining == 0; }
  void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
  void await_resume() const {}
};

}  // namespace detail

// Runs all tasks concurrently and completes when every one has ended; then rethrows the
// first error, if any.
inline Task<void> whenAll(std::vector<Task<void>> tasks) {
  auto state = std::make_shared<detail::JoinState>();
  state->remaining = tasks.size() + 1;
  for (Task<void>& task : tasks) detail::runJoined(std::move(task), state);
  co_await detail::JoinAwaiter{state};
  if (state->firstError) std::rethrow_exception(state->firstError);
}

namespace detail {
// `slot` lives in the frame of the whenAll that awaits this.
template <class T>
Task<void> storeInto(Task<T> task, std::optional<T>& slot) {
  slot.emplace(co_await std::move(task));
}
}  // namespace detail

// The same for tasks with results: the results in the order of the tasks.
template <class T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
  std::vector<std::optional<T>> slots(tasks.size());
  std::vector<Task<void>> filling;
  filling.reserve(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    filling.push_back(detail::storeInto(std::move(tasks[i]), slots[i]));
  }
  co_await whenAll(std::move(filling));
  std::vector<T> results;
  results.reserve(slots.size());
  for (auto& slot : slots) results.push_back(std::move(*slot));
  co_return results;
}

}  // namespace tessel
