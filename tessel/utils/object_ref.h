#pragma once

#include <glib-object.h>

#include <utility>

namespace tessel {

// An owned reference to a GObject. `adopt` takes over a reference the caller owns (the
// result of a `_new` call); `ref` adds one of its own.
template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;
  static ObjectRef adopt(T* object) { return ObjectRef(object); }
  static ObjectRef ref(T* object) {
    if (object) g_object_ref(object);
    return ObjectRef(object);
  }

  ObjectRef(const ObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ObjectRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit ObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace tessel
