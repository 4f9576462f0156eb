#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "tessel/node/r_node.h"

namespace tessel {

namespace detail {
template <class T>
std::string textForm(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string>) {
    return std::string(value);
  } else if constexpr (requires(std::ostream& out) { out << value; }) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return "Instance";
  }
}
template <class T>
std::string textForm(const std::optional<T>& value) {
  return value ? textForm(*value) : "null";
}
}  // namespace detail

// A node holding a value. Every write notifies, even when the value is unchanged.
template <class T>
class VNode : public RNode {
 public:
  explicit VNode(T initial) : value_(std::move(initial)) {}

  const T& value() const { return value_; }
  void setValue(T value) {
    value_ = std::move(value);
    notify();
  }

  std::string toString() const { return "VNode(" + detail::textForm(value_) + ")"; }

 private:
  T value_;
};

// A new node holding `value`, typed as the value is.
template <class T>
VNode<T> vn(T value) {
  return VNode<T>(std::move(value));
}

// A new node for a slot that starts empty.
template <class T>
VNode<std::optional<T>> nvn() {
  return VNode<std::optional<T>>(std::nullopt);
}

}  // namespace tessel
