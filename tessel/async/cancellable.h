#pragma once

#include <gio/gio.h>

#include "tessel/utils/object_ref.h"

namespace tessel {

// The owner of a unit of work's cancellation: destroying it cancels, so callbacks never
// outlive the object that started them.
class Cancellable {
 public:
  Cancellable() : cancellable_(ObjectRef<GCancellable>::adopt(g_cancellable_new())) {}
  Cancellable(Cancellable&&) noexcept = default;
  Cancellable& operator=(Cancellable&&) noexcept = default;
  ~Cancellable() { cancel(); }

  void cancel() {
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
  }
  bool cancelled() const { return g_cancellable_is_cancelled(cancellable_.get()); }
  GCancellable* get() const { return cancellable_.get(); }

 private:
  ObjectRef<GCancellable> cancellable_;
};

}  // namespace tessel
