#pragma once

#include <optional>
#include <string>
#include <utility>

#include "tessel/error/error.h"

namespace tessel {

// A value assigned exactly once, after construction. Reading it early or assigning it
// again is a programming error, reported with the field's name.
template <class T>
class Late {
 public:
  explicit Late(const char* name) : name_(name) {}

  void set(T value) {
    if (value_) throw Error(std::string("Field '") + name_ + "' has already been initialized.");
    value_.emplace(std::move(value));
  }
  const T& get() const {
    if (!value_) throw Error(std::string("Field '") + name_ + "' has not been initialized.");
    return *value_;
  }

 private:
  const char* name_;
  std::optional<T> value_;
};

}  // namespace tessel
