/*
 * Reads typed tool arguments out of a value map and builds the small JSON Schema maps that
 * describe tool parameters. Every typed reader goes through typedArg, which treats a missing or
 * null member as absent and throws tessel::Error for a member of another type; textIfAny skips
 * that check.
 */
#include "quorix_app/core/tools/tool_args.h"

#include "tessel/error/error.h"

namespace quorix::tools {
namespace {

using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

template <class T>
const T* typedArg(const Value& args, std::string_view key, std::string_view typeName) {
  const Value* value = args.find(key);
  if (!value || value->isNull()) return nullptr;
  const T* typed = value->tryAs<T>();
  if (!typed) {
    throw tessel::Error("Argument \"" + std::string(key) + "\" must be " + std::string(typeName) +
                        ", not " + value->typeName());
  }
  return typed;
}

template <class T>
std::optional<T> copied(const T* value) {
  return value ? std::optional<T>(*value) : std::nullopt;
}

}  // namespace

std::optional<std::string> textArg(const Value& args, std::string_view key) {
  return copied(typedArg<std::string>(args, key, "a string"));
}

std::optional<int64_t> intArg(const Value& args, std::string_view key) {
  return copied(typedArg<int64_t>(args, key, "an integer"));
}

std::optional<bool> boolArg(const Value& args, std::string_view key) {
  return copied(typedArg<bool>(args, key, "a boolean"));
}

const List* listArg(const Value& args, std::string_view key) {
  return typedArg<List>(args, key, "an array");
}

const Map* mapArg(const Value& args, std::string_view key) {
  return typedArg<Map>(args, key, "an object");
}

std::optional<std::string> textIfAny(const Value& args, std::string_view key) {
  const Value* value = args.find(key);
  return copied(value ? value->tryAs<std::string>() : nullptr);
}

Value schemaProperty(std::string_view type, std::string_view description) {
  return Map{{"type", type}, {"description", description}};
}

Value objectSchema(Map properties) {
  return Map{{"type", "object"}, {"properties", std::move(properties)}};
}

}  // namespace quorix::tools
