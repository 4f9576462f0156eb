#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/store/value.h"

namespace tessel::json {

// One node of a parsed document, in our value tree. StreamNode (stream_node.h) is the same
// over a document read as it streams by, so one reader serves both: the value tree for what
// the stores hold, the stream for large documents read straight into records.
//
// Nodes are handles: readers take them by value and read each one once.
class ValueNode {
 public:
  explicit ValueNode(const store::Value& value) : value_(&value) {}

  bool isNull() const { return value_->isNull(); }
  bool isObject() const { return value_->is<store::Map>(); }
  bool isArray() const { return value_->is<store::List>(); }
  std::string typeName() const { return value_->typeName(); }
  std::optional<std::string_view> text() const {
    const auto* held = value_->tryAs<std::string>();
    return held ? std::optional<std::string_view>(*held) : std::nullopt;
  }
  std::optional<int64_t> integer() const {
    const auto* held = value_->tryAs<int64_t>();
    return held ? std::optional<int64_t>(*held) : std::nullopt;
  }
  std::optional<bool> boolean() const {
    const auto* held = value_->tryAs<bool>();
    return held ? std::optional<bool>(*held) : std::nullopt;
  }
  template <class Fn>
  void forEach(Fn&& fn) const {
    for (const store::Value& element : value_->as<store::List>()) fn(ValueNode(element));
  }
  // Each member in order, with its key.
  template <class Fn>
  void forEachMember(Fn&& fn) const {
    for (const auto& [key, member] : value_->as<store::Map>())
      fn(std::string_view(key), ValueNode(member));
  }
  // A value tree was checked when it was parsed: there is nothing to read past.
  void skip() const {}
  const store::Value& value() const { return *value_; }
  store::Value toValue() const { return *value_; }

 private:
  const store::Value* value_;
};

}  // namespace tessel::json
