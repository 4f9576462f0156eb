#include <gtest/gtest.h>

#include "tessel/utils/strings.h"

namespace tessel {
namespace {

TEST(JoinPath, AddsOneSeparator) {
  const struct {
    const char* base;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/home/ann", ".config", "/home/ann/.config"},
      {"/home/ann/", ".config", "/home/ann/.config"},
      {"", "x", "/x"},
      {"/", "tmp", "/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinPath(c.base, c.name), c.joined) << c.base;
}

TEST(Join, SeparatesItems) {
  EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(join(std::vector<std::string>{"one", "two"}, ", "), "one, two");
}

}  // namespace
}  // namespace tessel
