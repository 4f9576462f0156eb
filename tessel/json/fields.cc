/*
 * Reads typed members of a store::Value object for required and optional keys. present counts a
 * null member as missing. typed throws a FieldError when the member is missing or has the wrong
 * type. typedOrNull returns null when the member is missing but still throws when its type is
 * wrong. Each public function picks the C++ type and the type name used in the message.
 */
#include "tessel/json/fields.h"

namespace tessel::json {
namespace {

using store::Value;

// {"a": null} reads the same as {} here.
const Value* present(const Value& object, std::string_view key) {
  const Value* value = object.find(key);
  return value && !value->isNull() ? value : nullptr;
}

template <class T>
const T& typed(const Value& object, std::string_view key, const char* typeName) {
  // The object check comes first, so a non-object reports its own type rather than a missing key.
  requireObject(object);
  const Value* value = present(object, key);
  if (!value) throw FieldError("Missing \"" + std::string(key) + "\"");
  const T* held = value->tryAs<T>();
  // For example, a text "id" read as an integer throws "\"id\" is not an integer".
  if (!held) throw FieldError("\"" + std::string(key) + "\" is not " + typeName);
  return *held;
}

template <class T>
const T* typedOrNull(const Value& object, std::string_view key, const char* typeName) {
  requireObject(object);
  const Value* value = present(object, key);
  if (!value) return nullptr;
  const T* held = value->tryAs<T>();
  if (!held) throw FieldError("\"" + std::string(key) + "\" is not " + typeName);
  return held;
}

}  // namespace

const store::Map& requireObject(const Value& value) {
  const store::Map* map = value.tryAs<store::Map>();
  if (!map) throw FieldError("Expected an object, got " + value.typeName());
  return *map;
}

const std::string& requiredText(const Value& object, std::string_view key) {
  return typed<std::string>(object, key, "a text");
}

int64_t requiredInt(const Value& object, std::string_view key) {
  return typed<int64_t>(object, key, "an integer");
}

const store::List& requiredList(const Value& object, std::string_view key) {
  return typed<store::List>(object, key, "a list");
}

std::optional<std::string> optionalText(const Value& object, std::string_view key) {
  const std::string* text = typedOrNull<std::string>(object, key, "a text");
  // The text is copied, so the result outlives `object`.
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<bool> optionalBool(const Value& object, std::string_view key) {
  const bool* flag = typedOrNull<bool>(object, key, "a boolean");
  return flag ? std::optional<bool>(*flag) : std::nullopt;
}

// The pointer points into `object` and is valid only as long as it lives.
const store::List* optionalList(const Value& object, std::string_view key) {
  return typedOrNull<store::List>(object, key, "a list");
}

const Value* optionalObject(const Value& object, std::string_view key) {
  requireObject(object);
  const Value* value = present(object, key);
  // A member that is present but is not an object throws "Expected an object, got …", which does
  // not name the key.
  if (value) requireObject(*value);
  return value;
}

}  // namespace tessel::json
