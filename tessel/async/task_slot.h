#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include "tessel/async/spawn.h"

namespace tessel {

// Holds at most one running task for its owner: starting another, or the owner going away,
// drops the earlier one where it waits, so its continuation never runs on a dead owner.
// A task must not start another in the slot that holds it.
class TaskSlot {
 public:
  TaskSlot() = default;
  TaskSlot(const TaskSlot&) = delete;
  TaskSlot& operator=(const TaskSlot&) = delete;
  ~TaskSlot() { reset(); }

  // Runs `task` up to its first wait; an error escaping it is reported by the zone.
  void start(Task<void> task) {
    reset();
    running_ = run(std::move(task)).handle;
  }
  void reset() {
    if (running_) std::exchange(running_, {}).destroy();
  }

 private:
  // Starts at once and stays suspended at its end, so the slot destroys it either way.
  struct Owned {
    struct promise_type {
      Owned get_return_object() noexcept {
        return {std::coroutine_handle<promise_type>::from_promise(*this)};
      }
      std::suspend_never initial_suspend() noexcept { return {}; }
      std::suspend_always final_suspend() noexcept { return {}; }
      void return_void() noexcept {}
      void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
  };

  static Owned run(Task<void> task) {
    try {
      co_await std::move(task);
    } catch (...) {
      reportUncaught(std::current_exception());
    }
  }

  std::coroutine_handle<> running_;
};

}  // namespace tessel
