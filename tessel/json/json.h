#pragma once

#include <string>
#include <string_view>

#include "tessel/error/error.h"
#include "tessel/store/value.h"

namespace tessel::json {

// Raised for text that is not one complete JSON document.
class ParseError : public Error {
 public:
  using Error::Error;
};

// Parses a JSON document: objects become maps (in document order), integers that fit
// become integers, other numbers floating-point values.
store::Value parse(std::string_view text);

// The compact JSON text of `value`. Date-times and records have no JSON form and are
// refused with an Error; callers convert records to maps first.
std::string write(const store::Value& value);

// Appends `text` as a JSON string, quoted and escaped.
void appendString(std::string& out, std::string_view text);

}  // namespace tessel::json
