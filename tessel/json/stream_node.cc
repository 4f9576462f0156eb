/*
 * Reads a document with simdjson's on-demand parser while it is iterated, so each node is read
 * once and in order. skip walks any value that is not wanted, which leaves the iterator at the
 * next one. iterate parses a PaddedText with a parser kept per thread. rootOf takes the root
 * value, and requireEnd refuses text after it. throwParseError turns a simdjson error code into a
 * ParseError.
 */
#include "tessel/json/stream_node.h"

namespace tessel::json {

using simdjson::ondemand::json_type;

void throwParseError(simdjson::error_code error) {
  throw ParseError(std::string("Invalid JSON: ") + simdjson::error_message(error));
}

// A number is named "num" whether or not it is an integer.
std::string StreamNode::typeName() {
  switch (type()) {
    case json_type::array:
      return "List";
    case json_type::object:
      return "Map";
    case json_type::number:
      return "num";
    case json_type::string:
      return "String";
    case json_type::boolean:
      return "bool";
    case json_type::null:
      return "Null";
  }
  return "Unknown";
}

std::optional<int64_t> StreamNode::integer() {
  // Any other value is still consumed, so the stream moves past it just as a read would.
  if (type() != json_type::number) {
    skip();
    return std::nullopt;
  }
  simdjson::ondemand::number number;
  check(value_.get_number().get(number));
  // Integers as the value tree keeps them: what fits a signed 64-bit integer.
  if (!number.is_int64()) return std::nullopt;
  return number.get_int64();
}

std::optional<bool> StreamNode::boolean() {
  if (type() != json_type::boolean) {
    skip();
    return std::nullopt;
  }
  bool held = false;
  check(value_.get_bool().get(held));
  return held;
}

// Each case consumes its value completely. Numbers, strings and booleans are read and dropped, and
// containers are walked member by member.
void StreamNode::skip() {
  switch (type()) {
    case json_type::array:
      forEach([](StreamNode element) { element.skip(); });
      return;
    case json_type::object:
      forEachMember([](std::string_view, StreamNode member) { member.skip(); });
      return;
    case json_type::number:
      integer();
      return;
    case json_type::string:
      text();
      return;
    case json_type::boolean:
      boolean();
      return;
    case json_type::null: {
      bool null = false;
      check(value_.is_null().get(null));
      // A value typed as null that does not read as null is reported as an atom error.
      if (!null) check(simdjson::N_ATOM_ERROR);
      return;
    }
  }
}

// The object's text from its opening to its closing brace, pointing into the document's buffer
// rather than copied.
std::string_view StreamNode::objectText() {
  simdjson::ondemand::object object;
  check(value_.get_object().get(object));
  std::string_view text;
  check(object.raw_json().get(text));
  return text;
}

// The number cases follow parse in json.cc, with unsigned values beyond int64 becoming doubles.
store::Value StreamNode::toValue() {
  switch (type()) {
    case json_type::array: {
      store::List list;
      forEach([&list](StreamNode element) { list.push_back(element.toValue()); });
      return store::Value(std::move(list));
    }
    case json_type::object: {
      store::Map map;
      forEachMember([&map](std::string_view key, StreamNode member) {
        map.emplace_back(std::string(key), member.toValue());
      });
      return store::Value(std::move(map));
    }
    case json_type::number: {
      simdjson::ondemand::number number;
      check(value_.get_number().get(number));
      switch (number.get_number_type()) {
        case simdjson::ondemand::number_type::signed_integer:
          return store::Value(number.get_int64());
        case simdjson::ondemand::number_type::unsigned_integer:
          return store::Value(static_cast<double>(number.get_uint64()));
        case simdjson::ondemand::number_type::floating_point_number:
          return store::Value(number.get_double());
      }
      return store::Value();
    }
    case json_type::string:
      return store::Value(*text());
    case json_type::boolean:
      return store::Value(*boolean());
    case json_type::null:
      skip();
      return store::Value();
  }
  return store::Value();
}

// The raw key points just past its opening quote. It is scanned up to the closing quote or the
// first backslash.
std::string_view StreamNode::keyOf(simdjson::ondemand::field& member) {
  // Keys without escapes are compared where they lie; the parser guarantees the closing quote.
  const char* const start = member.key().raw();
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;
  // With no escape, the key is returned as a view into the document. A key such as na\"me stops at
  // the backslash and is unescaped into the parser's string buffer instead.
  if (*end == '"') return {start, static_cast<size_t>(end - start)};
  std::string_view unescaped;
  check(member.unescaped_key().get(unescaped));
  return unescaped;
}

void StreamNode::skipMembers(simdjson::ondemand::object& object) const {
  // This rewinds to the first member, so the walk covers the whole object whatever was read of it
  // before.
  check(object.reset().error());
  for (auto field : object) {
    simdjson::ondemand::field member;
    check(std::move(field).get(member));
    keyOf(member);
    child(member.value()).skip();
  }
}

void StreamNode::skipElements(simdjson::ondemand::array& array) const {
  // This rewinds to the first element, so every element is skipped.
  check(array.reset().error());
  for (auto element : array) {
    simdjson::ondemand::value item;
    check(std::move(element).get(item));
    child(item).skip();
  }
}

namespace detail {

// The returned document is used through the thread's parser. It stays valid only while `padded`
// lives and until this thread calls iterate again.
simdjson::ondemand::document iterate(const PaddedText& padded) {
  const std::string_view text = padded.text();
  // Kept for the thread's next document: its buffers are already in memory. Deep enough for
  // every list and object checkDepth lets through.
  thread_local simdjson::ondemand::parser parser = [] {
    simdjson::ondemand::parser made;
    check(made.allocate(PaddedText::padding, simdjson::DEFAULT_MAX_DEPTH + 1));
    return made;
  }();
  simdjson::ondemand::document document;
  // capacity() tells simdjson how many bytes it may read past the text.
  check(parser.iterate(simdjson::padded_string_view(text.data(), text.size(), padded.capacity()))
            .get(document));
  return document;
}

simdjson::ondemand::value rootOf(simdjson::ondemand::document& document) {
  simdjson::ondemand::value root;
  // Any failure to take the root as a value is raised as a FieldError, not a ParseError.
  if (document.get_value().get(root)) throw FieldError("Expected an object or a list");
  return root;
}

void requireEnd(simdjson::ondemand::document& document) {
  // Only the end of the text has no location.
  if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    check(simdjson::TRAILING_CONTENT);
  }
}

}  // namespace detail
}  // namespace tessel::json
