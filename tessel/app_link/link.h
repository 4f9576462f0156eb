#pragma once

#include <map>
#include <optional>
#include <string>

namespace tessel::app_link {

// One delivered link taken apart; query values are decoded, a repeated name keeps its last.
struct Link {
  std::string text;
  std::string scheme;
  std::string host;
  std::string path;
  std::map<std::string, std::string> query;

  // Fails on text that is no absolute URI.
  static Link parse(const std::string& text);
  // The decoded value of `name`; none when absent (an empty value is present).
  std::optional<std::string> param(const std::string& name) const;
};

}  // namespace tessel::app_link
