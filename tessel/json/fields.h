#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessel/error/error.h"
#include "tessel/json/node.h"

// Typed reads of one key of a JSON object, over either kind of node.
namespace tessel::json {

// Raised when a JSON object lacks a required key or holds a value of the wrong type.
class FieldError : public Error {
 public:
  using Error::Error;
};

template <class Node>
void requireObject(const Node& node) {
  if (!node.isObject()) throw FieldError("Expected an object, got " + node.typeName());
}

// The member `key` unless it is missing or null.
template <class Node>
std::optional<Node> present(const Node& object, std::string_view key) {
  requireObject(object);
  auto member = object.member(key);
  if (!member || member->isNull()) return std::nullopt;
  return member;
}

template <class Node>
Node required(const Node& object, std::string_view key) {
  auto member = present(object, key);
  if (!member) throw FieldError("Missing \"" + std::string(key) + "\"");
  return *member;
}

[[noreturn]] inline void wrongType(std::string_view key, const char* expected) {
  throw FieldError("\"" + std::string(key) + "\" is not " + expected);
}

// `required*` throw FieldError when the key is missing, null or of another type;
// `optional*` give none for a missing or null key and throw for another type.
// The text as it lies in the document, for values read and dropped at once.
template <class Node>
std::string_view requiredTextView(const Node& object, std::string_view key) {
  const auto text = required(object, key).text();
  if (!text) wrongType(key, "a text");
  return *text;
}

template <class Node>
std::string requiredText(const Node& object, std::string_view key) {
  return std::string(requiredTextView(object, key));
}

template <class Node>
int64_t requiredInt(const Node& object, std::string_view key) {
  const auto integer = required(object, key).integer();
  if (!integer) wrongType(key, "an integer");
  return *integer;
}

template <class Node>
Node requiredList(const Node& object, std::string_view key) {
  Node list = required(object, key);
  if (!list.isArray()) wrongType(key, "a list");
  return list;
}

template <class Node>
std::optional<std::string> optionalText(const Node& object, std::string_view key) {
  const auto member = present(object, key);
  if (!member) return std::nullopt;
  const auto text = member->text();
  if (!text) wrongType(key, "a text");
  return std::string(*text);
}

template <class Node>
std::optional<bool> optionalBool(const Node& object, std::string_view key) {
  const auto member = present(object, key);
  if (!member) return std::nullopt;
  const auto flag = member->boolean();
  if (!flag) wrongType(key, "a boolean");
  return flag;
}

template <class Node>
std::optional<Node> optionalList(const Node& object, std::string_view key) {
  auto member = present(object, key);
  if (member && !member->isArray()) wrongType(key, "a list");
  return member;
}

template <class Node>
std::optional<Node> optionalObject(const Node& object, std::string_view key) {
  auto member = present(object, key);
  if (member) requireObject(*member);
  return member;
}

}  // namespace tessel::json
