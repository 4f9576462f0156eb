#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/store/value.h"

namespace quorix::tools {

// Typed reads of one tool argument. Absent (or null) gives none; a value of another type
// fails the run with an error naming the argument.
std::optional<std::string> textArg(const tessel::store::Value& args, std::string_view key);
std::optional<int64_t> intArg(const tessel::store::Value& args, std::string_view key);
std::optional<bool> boolArg(const tessel::store::Value& args, std::string_view key);
const tessel::store::List* listArg(const tessel::store::Value& args, std::string_view key);
const tessel::store::Map* mapArg(const tessel::store::Value& args, std::string_view key);
// The argument when it is a text, else none; for what never fails on a wrong type.
std::optional<std::string> textIfAny(const tessel::store::Value& args, std::string_view key);

// A JSON Schema property: {"type": type, "description": description}.
tessel::store::Value schemaProperty(std::string_view type, std::string_view description);
// An object schema with `properties` in order.
tessel::store::Value objectSchema(tessel::store::Map properties);

}  // namespace quorix::tools
