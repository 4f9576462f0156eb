#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "tessel/async/task.h"

namespace tessel {

namespace detail {
template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<Task<T>> : std::true_type {
  using Value = T;
};

template <class T>
Task<std::optional<T>> awaitAsOptional(Task<T> task) {
  co_return co_await std::move(task);
}
inline Task<bool> awaitAsRan(Task<void> task) {
  co_await std::move(task);
  co_return true;
}
}  // namespace detail

class Funcs {
 public:
  // Milliseconds since the epoch; replaceable so tests can drive time.
  using Clock = std::function<int64_t()>;
  static void setClock(Clock clock);
  static int64_t now();

  // The last time each throttle id was allowed to run.
  static std::map<std::string, int64_t>& startTimeMap();

  // Leading-edge throttle: runs `fn` unless the same id ran within `durationMs`. A dropped
  // call yields nothing (false for operations without a result) and is never replayed.
  // An operation returning a Task yields a Task of the same shape.
  template <class Fn>
  static auto throttle(Fn&& fn, const std::string& id = "default", int64_t durationMs = 377) {
    using R = std::invoke_result_t<Fn&>;
    const bool allowed = tryStart(id, durationMs);
    if constexpr (detail::IsTask<R>::value) {
      using V = typename detail::IsTask<R>::Value;
      if constexpr (std::is_void_v<V>) {
        return allowed ? detail::awaitAsRan(fn()) : ready(false);
      } else {
        return allowed ? detail::awaitAsOptional(fn()) : ready(std::optional<V>());
      }
    } else if constexpr (std::is_void_v<R>) {
      if (allowed) fn();
      return allowed;
    } else {
      return allowed ? std::optional<R>(fn()) : std::optional<R>();
    }
  }

 private:
  static bool tryStart(const std::string& id, int64_t durationMs);
};

}  // namespace tessel
