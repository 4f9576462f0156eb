#include "tessel/async/timer.h"

#include "tessel/error/error.h"

namespace tessel {

SleepAwaiter::SleepAwaiter(std::chrono::milliseconds delay, GCancellable* cancellable)
    : delay_(delay), cancellable_(cancellable) {}

SleepAwaiter::~SleepAwaiter() {
  if (cancelHandler_) g_cancellable_disconnect(cancellable_, cancelHandler_);
}

bool SleepAwaiter::await_ready() const noexcept {
  return cancellable_ && g_cancellable_is_cancelled(cancellable_);
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> awaiter) {
  awaiter_ = awaiter;
  timer_ = SourceHandle(g_timeout_add(static_cast<guint>(delay_.count()), &onTimeout, this));
  if (cancellable_) {
    // Runs at once and synchronously if already cancelled; await_ready ruled that out.
    cancelHandler_ = g_cancellable_connect(cancellable_, G_CALLBACK(&onCancelled), this, nullptr);
  }
}

void SleepAwaiter::await_resume() const {
  if (cancelled_ || await_ready()) throw CancelledError();
}

gboolean SleepAwaiter::onTimeout(gpointer self) {
  auto* sleeper = static_cast<SleepAwaiter*>(self);
  sleeper->timer_.release();
  sleeper->finish();
  return G_SOURCE_REMOVE;
}

void SleepAwaiter::onCancelled(GCancellable*, gpointer self) {
  auto* sleeper = static_cast<SleepAwaiter*>(self);
  sleeper->cancelled_ = true;
  // The cancel may come from inside other work; resume from the loop, not from here.
  sleeper->timer_ = SourceHandle(g_idle_add(&onTimeout, self));
}

void SleepAwaiter::finish() {
  if (cancelHandler_) {
    // g_cancellable_disconnect would deadlock if called from the cancel handler itself,
    // which is why the cancel handler defers to an idle source.
    g_cancellable_disconnect(cancellable_, std::exchange(cancelHandler_, 0));
  }
  awaiter_.resume();
}

}  // namespace tessel
