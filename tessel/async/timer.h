#pragma once

#include <gio/gio.h>

#include <chrono>
#include <coroutine>

#include "tessel/utils/source_handle.h"

namespace tessel {

// Awaits `delay` on the main loop. Cancelling `cancellable` ends the wait early with
// CancelledError; destroying the waiting coroutine removes the timer.
class SleepAwaiter {
 public:
  SleepAwaiter(std::chrono::milliseconds delay, GCancellable* cancellable);
  SleepAwaiter(const SleepAwaiter&) = delete;
  SleepAwaiter& operator=(const SleepAwaiter&) = delete;
  ~SleepAwaiter();

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> awaiter);
  void await_resume() const;

 private:
  static gboolean onTimeout(gpointer self);
  static void onCancelled(GCancellable*, gpointer self);
  void finish();

  std::chrono::milliseconds delay_;
  GCancellable* cancellable_;
  std::coroutine_handle<> awaiter_;
  SourceHandle timer_;
  gulong cancelHandler_ = 0;
  bool cancelled_ = false;
};

inline SleepAwaiter sleepFor(std::chrono::milliseconds delay, GCancellable* cancellable = nullptr) {
  return SleepAwaiter(delay, cancellable);
}

}  // namespace tessel
