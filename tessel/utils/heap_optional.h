/*
 * A nullable value held through a unique_ptr, so an empty one is a null pointer. Copies allocate a
 * fresh value, while moves hand the pointer over and leave the source empty.
 */
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessel {

// An optional that keeps its value on the heap, so an empty one costs one pointer: for the
// fields that most of many records leave empty. Reads like std::optional; copies copy the
// value.
template <class T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}
  // The constraints keep this converting constructor from catching a HeapOptional, nullopt or
  // std::optional<T>, which the other constructors take.
  template <class U = T>
    requires(std::constructible_from<T, U &&> &&
             !std::same_as<std::remove_cvref_t<U>, HeapOptional> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>>)
  HeapOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
  HeapOptional(std::optional<T> value)
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  HeapOptional(const HeapOptional& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    // Copying from itself is skipped; an empty source frees the current value.
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // As with std::optional, dereferencing needs a value; only value() checks for one.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    // Returns a copy of the held value, or the fallback converted to T.
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class... Args>
  T& emplace(Args&&... args) {
    // Replaces any held value with a newly allocated one.
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  // Copies the value out for code that takes a std::optional.
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    // Two empty ones are equal and a full one never equals an empty one; two full ones compare
    // their values with T's ==.
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace tessel
