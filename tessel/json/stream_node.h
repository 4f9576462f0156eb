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
  // `outerDepth`: how deep in its document the text holding `value` lies, for a node of a text
  // cut from a larger document.
  explicit StreamNode(simdjson::ondemand::value value, int32_t outerDepth = 0)
      : value_(value), outerDepth_(outerDepth) {}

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
  // The text of an object as written, passed over without reading it; parsed on its own, it
  // is read with buffers the size of that object instead of the whole document's.
  std::string_view objectText();

 private:
  simdjson::ondemand::json_type type();
  // Refuses lists and objects nested deeper than a whole-document parse takes, which also
  // bounds the recursion of the readers.
  void checkDepth();
  StreamNode child(simdjson::ondemand::value value) const { return StreamNode(value, outerDepth_); }
  static std::string_view keyOf(simdjson::ondemand::field& member);
  void skipMembers(simdjson::ondemand::object& object) const;
  void skipElements(simdjson::ondemand::array& array) const;

  simdjson::ondemand::value value_;
  int32_t outerDepth_;
};

[[noreturn]] void throwParseError(simdjson::error_code error);

// Raises a ParseError for anything the parser refuses.
inline void check(simdjson::error_code error) {
  if (error) [[unlikely]]
    throwParseError(error);
}

// Inline: these run for every value of a document.
inline simdjson::ondemand::json_type StreamNode::type() {
  simdjson::ondemand::json_type held{};
  check(value_.type().get(held));
  return held;
}

inline std::optional<std::string_view> StreamNode::text() {
  if (type() != simdjson::ondemand::json_type::string) {
    skip();
    return std::nullopt;
  }
  // Most texts hold no escapes: those are taken where they lie in the document instead of
  // being copied to the parser's buffer first. The token runs to the next structural
  // character, so it may end in white space.
  std::string_view token = value_.raw_json_token();
  token = token.substr(0, token.find_last_not_of(" \t\n\r") + 1);
  if (token.size() >= 2 && token.back() == '"') {
    const std::string_view inside = token.substr(1, token.size() - 2);
    if (inside.find('\\') == std::string_view::npos) {
      simdjson::ondemand::raw_json_string passed;
      check(value_.get_raw_json_string().get(passed));
      return inside;
    }
  }
  std::string_view unescaped;
  check(value_.get_string().get(unescaped));
  return unescaped;
}

inline void StreamNode::checkDepth() {
  if (value_.current_depth() + outerDepth_ > static_cast<int32_t>(simdjson::DEFAULT_MAX_DEPTH)) {
    throwParseError(simdjson::DEPTH_ERROR);
  }
}

template <class Fn>
void StreamNode::forEach(Fn&& fn) {
  checkDepth();
  simdjson::ondemand::array array;
  check(value_.get_array().get(array));
  try {
    for (auto element : array) {
      simdjson::ondemand::value item;
      check(std::move(element).get(item));
      fn(child(item));
    }
  } catch (const FieldError&) {
    // The reader gives up on this list; what it did not read must still be checked.
    skipElements(array);
    throw;
  }
}

template <class Fn>
void StreamNode::forEachMember(Fn&& fn) {
  checkDepth();
  simdjson::ondemand::object object;
  check(value_.get_object().get(object));
  try {
    for (auto field : object) {
      simdjson::ondemand::field member;
      check(std::move(field).get(member));
      fn(keyOf(member), child(member.value()));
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
// Fails with a ParseError when the text is not one JSON document. `depth`: how many lists and
// objects held the root in the document the text was cut from, so that nesting is limited as
// in that document. Each thread keeps one parser and its buffers, so documents read on one
// thread are read one at a time.
template <class Read>
auto readDocument(const PaddedText& text, Read read, int32_t depth = 0) {
  simdjson::ondemand::document document = detail::iterate(text);
  auto result = read(StreamNode(detail::rootOf(document), depth));
  detail::requireEnd(document);
  return result;
}

}  // namespace tessel::json
