#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessel/error/error.h"
#include "tessel/store/value.h"

namespace tessel::json {

// Raised when a JSON object lacks a required key or holds a value of the wrong type.
class FieldError : public Error {
 public:
  using Error::Error;
};

// Typed reads of one key of a JSON object. `required*` throw FieldError when the key is
// missing, null or of another type; `optional*` give none for a missing or null key and
// throw for another type.
const store::Map& requireObject(const store::Value& value);
const std::string& requiredText(const store::Value& object, std::string_view key);
int64_t requiredInt(const store::Value& object, std::string_view key);
const store::List& requiredList(const store::Value& object, std::string_view key);
std::optional<std::string> optionalText(const store::Value& object, std::string_view key);
std::optional<bool> optionalBool(const store::Value& object, std::string_view key);
const store::List* optionalList(const store::Value& object, std::string_view key);
const store::Value* optionalObject(const store::Value& object, std::string_view key);

}  // namespace tessel::json
