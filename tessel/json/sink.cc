/*
 * Implements two Sinks. TextSink writes compact JSON directly, keeping a stack of "no element yet"
 * flags, one per open container. ValueSink builds a store::Value from a stack of open Containers.
 * Each finished value is attached to its parent, or becomes the root when no container is open.
 */
#include "tessel/json/sink.h"

#include <charconv>

#include "tessel/json/json.h"

namespace tessel::json {

void TextSink::separate() {
  // A value right after its key takes no comma, because separate already ran for the key.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At the top level nothing is open, so no comma is written.
  if (first_.empty()) return;
  if (first_.back()) {
    first_.back() = false;
  } else {
    out_.push_back(',');
  }
}

void TextSink::beginObject() {
  separate();
  out_.push_back('{');
  first_.push_back(true);
}

void TextSink::endObject() {
  out_.push_back('}');
  first_.pop_back();
}

void TextSink::beginArray() {
  separate();
  out_.push_back('[');
  first_.push_back(true);
}

void TextSink::endArray() {
  out_.push_back(']');
  first_.pop_back();
}

void TextSink::key(std::string_view name) {
  separate();
  appendString(out_, name);
  out_.push_back(':');
  afterKey_ = true;
}

void TextSink::text(std::string_view value) {
  separate();
  appendString(out_, value);
}

void TextSink::integer(int64_t value) {
  separate();
  // 24 bytes hold the longest int64 text, "-9223372036854775808", which is 20 characters.
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void TextSink::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

void TextSink::value(const store::Value& value) {
  separate();
  // write throws for date-times and records, so those cannot go through this sink.
  out_ += write(value);
}

void ValueSink::close() {
  // The container is moved out before it is popped, then added to its parent or made the root.
  Container done = std::move(open_.back());
  open_.pop_back();
  add(done.isObject ? store::Value(std::move(done.members))
                    : store::Value(std::move(done.elements)));
}

void ValueSink::add(store::Value value) {
  if (open_.empty()) {
    root_ = std::move(value);
  } else if (Container& container = open_.back(); container.isObject) {
    // This uses the key set by the last key() call on this container.
    container.members.emplace_back(container.key, std::move(value));
  } else {
    container.elements.push_back(std::move(value));
  }
}

}  // namespace tessel::json
