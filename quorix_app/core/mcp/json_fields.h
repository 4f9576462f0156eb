#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/store/value.h"

// Lenient reads of the members of a peer's JSON objects: a member that is absent or of
// another type reads as empty, as the protocol's optional members are.
namespace quorix::mcp {

inline std::string textAt(const tessel::store::Value& object, std::string_view key) {
  const tessel::store::Value* value = object.find(key);
  const auto* text = value ? value->tryAs<std::string>() : nullptr;
  return text ? *text : std::string();
}

inline std::vector<std::string> textsAt(const tessel::store::Value& object, std::string_view key) {
  std::vector<std::string> texts;
  const tessel::store::Value* value = object.find(key);
  const auto* items = value ? value->tryAs<tessel::store::List>() : nullptr;
  if (!items) return texts;
  for (const auto& item : *items) {
    if (const auto* text = item.tryAs<std::string>()) texts.push_back(*text);
  }
  return texts;
}

inline std::optional<double> numberAt(const tessel::store::Value& object, std::string_view key) {
  const tessel::store::Value* value = object.find(key);
  if (!value) return std::nullopt;
  if (const auto* whole = value->tryAs<int64_t>()) return static_cast<double>(*whole);
  if (const auto* real = value->tryAs<double>()) return *real;
  return std::nullopt;
}

}  // namespace quorix::mcp
