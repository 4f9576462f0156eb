/*
 * Builds a User from the service's JSON record and formats it for display.
 */
#include "tessel/backend/user.h"

#include <cctype>

#include "tessel/error/error.h"

namespace tessel::backend {
namespace {

std::string requiredText(const store::Value& json, std::string_view key) {
  const store::Value* value = json.find(key);
  // A value that is present but not text fails the same way as an absent one.
  if (!value || !value->is<std::string>()) {
    throw Error("User." + std::string(key) + " is missing or not a text");
  }
  return value->as<std::string>();
}

std::optional<std::string> optionalText(const store::Value& json, std::string_view key) {
  const store::Value* value = json.find(key);
  // Values that are not text, such as a null avatar, count as absent instead of failing.
  if (!value || !value->is<std::string>()) return std::nullopt;
  return value->as<std::string>();
}

}  // namespace

User User::fromJson(const store::Value& json) {
  return User{requiredText(json, "id"),          requiredText(json, "create_time"),
              requiredText(json, "update_time"), requiredText(json, "name"),
              requiredText(json, "group"),       optionalText(json, "avatar"),
              optionalText(json, "oauth")};
}

std::string User::toString() const {
  std::string groupText = group;
  // Only the first letter of the group is raised, so group "admin" and id "42" give "Admin<42>";
  // an empty group gives "<42>".
  if (!groupText.empty()) groupText[0] = static_cast<char>(std::toupper(groupText[0]));
  return groupText + "<" + id + ">";
}

}  // namespace tessel::backend
