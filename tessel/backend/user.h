#pragma once

#include <optional>
#include <string>

#include "tessel/store/value.h"

namespace tessel::backend {

// The signed-in account as the service describes it.
struct User {
  std::string id;
  std::string createTime;
  std::string updateTime;
  std::string name;
  // "anon" marks an anonymous account.
  std::string group;
  std::optional<std::string> avatar;
  // The outside identity service used to sign in.
  std::optional<std::string> oauth;

  // Refuses a record without id, create_time, update_time, name or group.
  static User fromJson(const store::Value& json);
  bool isAnonymous() const { return group == "anon"; }
  // "Anon<u1>".
  std::string toString() const;
  friend bool operator==(const User&, const User&) = default;
};

}  // namespace tessel::backend
