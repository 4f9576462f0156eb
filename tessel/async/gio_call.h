#pragma once

#include <gio/gio.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "tessel/utils/object_ref.h"

namespace tessel {

// Awaits one GIO-style `_async` call. `start` begins it with the given cancellable, callback
// and user data; the awaiter yields the GAsyncResult to pass to the matching `_finish`.
// If the awaiting coroutine is destroyed first, the late callback only drops the result.
class GioCall {
 public:
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  GioCall(Start start, GCancellable* cancellable)
      : start_(std::move(start)), cancellable_(cancellable) {}
  GioCall(const GioCall&) = delete;
  GioCall& operator=(const GioCall&) = delete;
  ~GioCall() {
    if (pending_) pending_->awaiter = {};
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiter) {
    pending_ = std::make_shared<Pending>();
    pending_->awaiter = awaiter;
    start_(cancellable_, &onReady, new std::shared_ptr<Pending>(pending_));
  }
  ObjectRef<GAsyncResult> await_resume() { return std::move(pending_->result); }

 private:
  struct Pending {
    std::coroutine_handle<> awaiter;
    ObjectRef<GAsyncResult> result;
  };

  static void onReady(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Pending>> pending(static_cast<std::shared_ptr<Pending>*>(data));
    if (!(*pending)->awaiter) return;
    (*pending)->result = ObjectRef<GAsyncResult>::ref(result);
    std::exchange((*pending)->awaiter, {}).resume();
  }

  Start start_;
  GCancellable* cancellable_;
  std::shared_ptr<Pending> pending_;
};

inline GioCall gioCall(GioCall::Start start, GCancellable* cancellable = nullptr) {
  return GioCall(std::move(start), cancellable);
}

}  // namespace tessel
