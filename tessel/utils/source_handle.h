#pragma once

#include <glib.h>

#include <utility>

namespace tessel {

// Owns a main-loop source id: destroying the handle removes a source that has not yet run
// for the last time. The source's callback calls `release()` when it removes itself.
class SourceHandle {
 public:
  SourceHandle() = default;
  explicit SourceHandle(guint id) : id_(id) {}
  SourceHandle(SourceHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceHandle& operator=(SourceHandle&& other) noexcept {
    if (this != &other) {
      remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SourceHandle() { remove(); }

  void release() noexcept { id_ = 0; }
  bool active() const noexcept { return id_ != 0; }

 private:
  void remove() noexcept {
    if (id_) g_source_remove(std::exchange(id_, 0));
  }
  guint id_ = 0;
};

}  // namespace tessel
