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

TEST(MaskSecret, HidesTheLengthAndShowsAtMostAShortTail) {
  const std::string dots = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  const struct {
    const char* secret;
    size_t shownTail;
    std::string masked;
  } cases[] = {
      {"sk-abcdefghijklmnop", 0, dots},
      {"sk-abcdefghijklmnop", 4, dots + "mnop"},
      {"sk-abcdefghijk", 4, dots},
      {"ab", 4, dots},
      {"", 4, dots},
  };
  for (const auto& c : cases) EXPECT_EQ(maskSecret(c.secret, c.shownTail), c.masked) << c.secret;
}

}  // namespace
}  // namespace tessel
