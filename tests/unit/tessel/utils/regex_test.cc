/*
 * Checks the Regex wrapper: matchPrefix matches only from the start of the text, multi-line mode
 * lets $ match at a line break, and a bad pattern throws Error naming the pattern.
 */
#include "tessel/utils/regex.h"

#include <gtest/gtest.h>

#include "tessel/error/error.h"

namespace tessel {
namespace {

TEST(Regex, MatchPrefixMatchesOnlyAtTheStartAndReportsEachGroup) {
  const Regex pattern("(a+)|(b)(c)?");
  EXPECT_FALSE(pattern.matchPrefix("xaa"));

  // Only the first alternative matches, on "aa". Group 2 took no part, so it reads as nullopt
  // rather than an empty string.
  const auto as = pattern.matchPrefix("aab");
  ASSERT_TRUE(as);
  EXPECT_EQ(as->whole(), "aa");
  EXPECT_EQ(as->length(), 2u);
  EXPECT_EQ(as->group(1), "aa");
  EXPECT_EQ(as->group(2), std::nullopt);

  const auto b = pattern.matchPrefix("bx");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->group(2), "b");
  EXPECT_EQ(b->group(3), std::nullopt);
  // Group 9 is past the three groups in the pattern and also gives nullopt rather than an error.
  EXPECT_EQ(b->group(9), std::nullopt);
}

TEST(Regex, MultiLineModeEndsLinesAtLineBreaks) {
  EXPECT_TRUE(Regex("a$", Regex::Mode::multiLine).matchPrefix("a\nb"));
  EXPECT_FALSE(Regex("a$").matchPrefix("a\nb"));
}

TEST(Regex, InvalidPatternFailsNamingIt) {
  try {
    Regex("(unclosed");
    FAIL() << "compiled";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("(unclosed"), std::string::npos);
  }
}

}  // namespace
}  // namespace tessel
