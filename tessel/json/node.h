#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/store/value.h"

namespace tessel::json {

// One node of a parsed document, in our value tree. ElementNode is the same over a
// simdjson element, so one reader serves both: the value tree for what the stores hold,
// the elements for large documents read straight into records.
class ValueNode {
 public:
  explicit ValueNode(const store::Value& value) : value_(&value) {}

  bool isNull() const { return value_->isNull(); }
  bool isObject() const { return value_->is<store::Map>(); }
  bool isArray() const { return value_->is<store::List>(); }
  std::string typeName() const { return value_->typeName(); }
  std::optional<ValueNode> member(std::string_view key) const {
    const store::Value* found = value_->find(key);
    return found ? std::optional<ValueNode>(ValueNode(*found)) : std::nullopt;
  }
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
  const store::Value& value() const { return *value_; }
  store::Value toValue() const { return *value_; }

 private:
  const store::Value* value_;
};

class ElementNode {
 public:
  explicit ElementNode(simdjson::dom::element element) : element_(element) {}

  bool isNull() const { return element_.is_null(); }
  bool isObject() const { return element_.is_object(); }
  bool isArray() const { return element_.is_array(); }
  std::string typeName() const;
  std::optional<ElementNode> member(std::string_view key) const {
    simdjson::dom::element found;
    if (element_.get_object()[key].get(found)) return std::nullopt;
    return ElementNode(found);
  }
  std::optional<std::string_view> text() const {
    std::string_view held;
    if (element_.get_string().get(held)) return std::nullopt;
    return held;
  }
  // Integers as the value tree keeps them: what fits a signed 64-bit integer.
  std::optional<int64_t> integer() const {
    if (element_.type() != simdjson::dom::element_type::INT64) return std::nullopt;
    return element_.get_int64().value_unsafe();
  }
  std::optional<bool> boolean() const {
    bool held = false;
    if (element_.get_bool().get(held)) return std::nullopt;
    return held;
  }
  template <class Fn>
  void forEach(Fn&& fn) const {
    const simdjson::dom::array array = element_.get_array().value_unsafe();
    for (simdjson::dom::element item : array) fn(ElementNode(item));
  }
  store::Value toValue() const;

 private:
  simdjson::dom::element element_;
};

// Parses `text` with `parser`, whose buffers the result lives in; fails with a ParseError.
ElementNode parseDocument(simdjson::dom::parser& parser, std::string_view text);

}  // namespace tessel::json
