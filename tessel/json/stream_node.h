#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/json/fields.h"
#include "tessel/json/json.h"
#include "tessel/json/padded_text.h"
#include "tessel/store/value.h"

namespace tessel::json {

// A node of a document read as it streams by (simdjson's on-demand API): members come in
// the order they are written and nothing is kept once read, so a large document goes
// straight into records. The same interface as ValueNode (node.h), with one rule more:
// every value is read or skipped exactly once, and skipping still checks it, so a
// document is refused for a fault anywhere in it, as a whole-document parse would.
class StreamNode {
 public:
  explicit StreamNode(simdjson::ondemand::value value) : value_(value) {}

  bool isNull() { return type() == simdjson::ondemand::json_type::null; }
  bool isObject() { return type() == simdjson::ondemand::json_type::object; }
  bool isArray() { return type() == simdjson::ondemand::json_type::array; }
  // The name of the value's type as the value tree gives it.
  std::string typeName();
  // Typed reads give none for a value of another type, which they skip.
  std::optional<std::string_view> text();
  std::optional<int64_t> integer();
  std::optional<bool> boolean();
  template <class Fn>
  void forEach(Fn&& fn);
  template <class Fn>
  void forEachMember(Fn&& fn);
  void skip();
  store::Value toValue();

 private:
  simdjson::ondemand::json_type type();
  static std::string_view keyOf(simdjson::ondemand::field& member);
  static void skipMembers(simdjson::ondemand::object& object);
  static void skipElements(simdjson::ondemand::array& array);

  simdjson::ondemand::value value_;
};

// Raises a ParseError for anything the parser refuses.
void check(simdjson::error_code error);

template <class Fn>
void StreamNode::forEach(Fn&& fn) {
  simdjson::ondemand::array array;
  check(value_.get_array().get(array));
  try {
    for (auto element : array) {
      simdjson::ondemand::value item;
      check(std::move(element).get(item));
      fn(StreamNode(item));
    }
  } catch (const FieldError&) {
    // The reader gives up on this list; what it did not read must still be checked.
    skipElements(array);
    throw;
  }
}

template <class Fn>
void StreamNode::forEachMember(Fn&& fn) {
  simdjson::ondemand::object object;
  check(value_.get_object().get(object));
  try {
    for (auto field : object) {
      simdjson::ondemand::field member;
      check(std::move(field).get(member));
      fn(keyOf(member), StreamNode(member.value()));
    }
  } catch (const FieldError&) {
    skipMembers(object);
    throw;
  }
}

namespace detail {
simdjson::ondemand::document iterate(const PaddedText& text);
simdjson::ondemand::value rootOf(simdjson::ondemand::document& document);
void requireEnd(simdjson::ondemand::document& document);
}  // namespace detail

// Streams `text` to `read`, which gets the root (an object or a list) and reads it whole.
// Fails with a ParseError when the text is not one JSON document. Each thread keeps one
// parser and its buffers, so documents read on one thread are read one at a time.
template <class Read>
auto readDocument(const PaddedText& text, Read read) {
  simdjson::ondemand::document document = detail::iterate(text);
  auto result = read(StreamNode(detail::rootOf(document)));
  detail::requireEnd(document);
  return result;
}

}  // namespace tessel::json
