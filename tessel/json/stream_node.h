#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/async/hand_over.h"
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
  // The list's elements as `read` gives them (none for one it drops), in order. Objects are
  // handed over as text to a second thread, which reads them with its own parser, whenever it
  // is about to run out of work. `read` runs on both threads.
  template <class T, class Read>
  std::vector<T> readShared(Read read);
  void skip();
  store::Value toValue();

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

// `text` must be followed by PaddedText::padding readable bytes.
simdjson::ondemand::document iterate(std::string_view text);
simdjson::ondemand::value rootOf(simdjson::ondemand::document& document);
void requireEnd(simdjson::ondemand::document& document);

template <class Read>
auto readPadded(std::string_view text, Read& read, int32_t outerDepth = 0) {
  simdjson::ondemand::document document = iterate(text);
  auto result = read(StreamNode(rootOf(document), outerDepth));
  requireEnd(document);
  return result;
}

}  // namespace detail

// Streams `text` to `read`, which gets the root (an object or a list) and reads it whole.
// Fails with a ParseError when the text is not one JSON document. Each thread keeps one
// parser and its buffers, so documents read on one thread are read one at a time.
template <class Read>
auto readDocument(const PaddedText& text, Read read) {
  return detail::readPadded(text.text(), read);
}

template <class T, class Read>
std::vector<T> StreamNode::readShared(Read read) {
  std::vector<std::optional<T>> own, handed;
  std::vector<bool> handedOver;
  // A handed-over element is the root of its text, as deep in the document as its siblings.
  // Set before the first hand-over starts the helper, and never changed.
  int32_t elementDepth = -1;
  // An element's text lies inside the document, which is padded after its end.
  HandOver helper([&handed, &read, &elementDepth](std::string_view text) {
    handed.push_back(detail::readPadded(text, read, elementDepth - 1));
  });
  forEach([&](StreamNode element) {
    // Two queued keep the second thread busy while this one reads an element of its own, and
    // leave little for this one to wait for at the end: the two share the work as their speeds
    // allow, also when the second gets no core of its own.
    const bool handOver = helper.pending() < 2 && element.isObject();
    handedOver.push_back(handOver);
    if (handOver) {
      if (elementDepth < 0) elementDepth = element.value_.current_depth() + element.outerDepth_;
      simdjson::ondemand::object object;
      std::string_view text;
      check(element.value_.get_object().get(object));
      // Skipped here, unchecked: the helper's parser checks it as a document of its own.
      check(object.raw_json().get(text));
      helper.push(text);
    } else {
      own.push_back(read(element));
    }
  });
  helper.finish();
  std::vector<T> results;
  auto next = own.begin(), nextHanded = handed.begin();
  for (const bool fromHelper : handedOver) {
    std::optional<T>& result = fromHelper ? *nextHanded++ : *next++;
    if (result) results.push_back(std::move(*result));
  }
  return results;
}

}  // namespace tessel::json
