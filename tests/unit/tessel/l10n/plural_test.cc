#include "tessel/l10n/plural.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tessel::l10n {
namespace {

using enum PluralCategory;
using enum SupportedLocale;

char letter(PluralCategory category) {
  switch (category) {
    case one: return 'o';
    case few: return 'f';
    case many: return 'm';
    case other: return '.';
  }
  return '?';
}

TEST(Plural, EachLanguageFollowsItsCardinalRule) {
  // Each case spells the categories of these counts, one letter each: one, few, many, other.
  constexpr std::int64_t counts[] = {0,  1,   2,   3,   4,   5,    11,   12, 14, 21, 22,
                                     25, 101, 111, 112, 121, 1000, 1001, -1, -2, -21};
  const struct {
    SupportedLocale locale;
    std::string categories;
  } cases[] = {
      {en, ".o................o.."},
      {de, ".o................o.."},
      {nl, ".o................o.."},
      {es, ".o................o.."},
      {tr, ".o................o.."},
      // Zero takes the singular in French and Portuguese.
      {fr, "oo................o.."},
      {pt, "oo................o.."},
      // By the last digit, but 11 to 14 are many.
      {ru, "mofffmmmmofmommomoofo"},
      {uk, "mofffmmmmofmommomoofo"},
      {ja, "....................."},
      {zh, "....................."},
      {zhTw, "....................."},
      {id, "....................."},
  };
  for (const auto& each : cases) {
    std::string categories;
    for (const std::int64_t count : counts) categories += letter(pluralCategory(each.locale, count));
    EXPECT_EQ(categories, each.categories) << localeName(each.locale);
  }
}

TEST(Plural, TheRuleOfEveryLocaleOnlyPicksCategoriesItLists) {
  for (const SupportedLocale locale : allSupportedLocales()) {
    const auto listed = pluralCategories(locale);
    for (std::int64_t count = 0; count <= 1000; ++count) {
      EXPECT_NE(std::ranges::find(listed, pluralCategory(locale, count)), listed.end())
          << localeName(locale) << " " << count;
    }
  }
  EXPECT_EQ(pluralCategory(ru, INT64_MIN), many);
}

}  // namespace
}  // namespace tessel::l10n
