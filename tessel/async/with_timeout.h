#pragma once

#include <glib.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "tessel/async/task.h"
#include "tessel/error/error.h"
#include "tessel/utils/source_handle.h"

namespace tessel {

// Raised when work did not end within its limit.
class TimeoutError : public Error {
 public:
  explicit TimeoutError(std::chrono::milliseconds limit)
      : Error("Timed out after " + std::to_string(limit.count()) + " ms") {}
};

namespace detail {

template <class T>
struct Race {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  bool finished = false;
  bool timedOut = false;
  SourceHandle timer;
  SourceHandle wake;

  static gboolean resume(gpointer self) {
    auto* race = static_cast<Race*>(self);
    race->wake.release();
    race->waiter.resume();
    return G_SOURCE_REMOVE;
  }
  static gboolean expire(gpointer self) {
    auto* race = static_cast<Race*>(self);
    race->timer.release();
    race->timedOut = true;
    race->waiter.resume();
    return G_SOURCE_REMOVE;
  }
};

// Runs the raced work from its start; whoever holds it may destroy it, and the work with
// it, once it has ended or the limit has passed.
struct RaceRunner {
  struct promise_type {
    RaceRunner get_return_object() noexcept {
      return RaceRunner(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  explicit RaceRunner(std::coroutine_handle<promise_type> handle) : handle(handle) {}
  RaceRunner(RaceRunner&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  RaceRunner(const RaceRunner&) = delete;
  RaceRunner& operator=(const RaceRunner&) = delete;
  ~RaceRunner() {
    if (handle) handle.destroy();
  }
  std::coroutine_handle<promise_type> handle;
};

template <class T>
RaceRunner runRace(Task<T> task, Race<T>* race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      race->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    race->error = std::current_exception();
  }
  race->finished = true;
  race->timer = SourceHandle();
  // The waiter resumes on a later turn, when this frame has come to rest and may go.
  if (race->waiter) race->wake = SourceHandle(g_idle_add(&Race<T>::resume, race));
}

template <class T>
struct RaceAwaiter {
  Race<T>& race;
  std::chrono::milliseconds limit;
  bool await_ready() const noexcept { return race.finished; }
  void await_suspend(std::coroutine_handle<> waiter) {
    race.waiter = waiter;
    race.timer =
        SourceHandle(g_timeout_add(static_cast<guint>(limit.count()), &Race<T>::expire, &race));
  }
  void await_resume() const noexcept {}
};

}  // namespace detail

// The result of `task`, or TimeoutError once `limit` has passed first; the unfinished task
// is then destroyed, which undoes what it was waiting for.
template <class T>
Task<T> withTimeout(Task<T> task, std::chrono::milliseconds limit) {
  detail::Race<T> race;
  std::optional<detail::RaceRunner> runner;
  runner.emplace(detail::runRace(std::move(task), &race));
  co_await detail::RaceAwaiter<T>{race, limit};
  if (race.timedOut) {
    runner.reset();
    throw TimeoutError(limit);
  }
  if (race.error) std::rethrow_exception(race.error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*race.value);
}

}  // namespace tessel
