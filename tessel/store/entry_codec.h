#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "tessel/store/value.h"

namespace tessel::store {

// A row's plain payload: the key, then the encoded value.
std::string encodeEntry(std::string_view key, const Value& value);
// Throws DecodeError when the payload is not such a row.
std::pair<std::string, Value> decodeEntry(std::string_view payload);

}  // namespace tessel::store
