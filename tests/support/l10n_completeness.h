/*
 * Checks locale tables against English in tests: placeholdersOf extracts the brace-delimited names
 * of a pattern, and expectEveryLocaleComplete compares those names key by key for every supported
 * locale, each plural form included.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tessel/l10n/plural.h"
#include "tessel/l10n/supported_locales.h"

namespace tessel::testing {

// The {name} marks of a stored text.
inline std::multiset<std::string> placeholdersOf(const std::string& pattern) {
  std::multiset<std::string> names;
  // A multiset keeps repeats, so "{n} of {n}" gives {n, n} and a dropped repeat is caught; an
  // unclosed '{' ends the scan.
  for (auto open = pattern.find('{'); open != std::string::npos;
       open = pattern.find('{', open + 1)) {
    const auto close = pattern.find('}', open);
    if (close == std::string::npos) break;
    names.insert(pattern.substr(open + 1, close - open - 1));
  }
  return names;
}

// Every locale of `Table` has a text for every key, with English's parameters, and a form for
// exactly the plural categories its language picks from.
template <class Table>
void expectEveryLocaleComplete() {
  using tessel::l10n::SupportedLocale;
  const Table english(SupportedLocale::en);
  for (const auto locale : tessel::l10n::allSupportedLocales()) {
    const Table table(locale);
    for (std::size_t i = 0; i < Table::keyCount; ++i) {
      const auto key = static_cast<typename Table::Key>(i);
      SCOPED_TRACE(std::string(table.localeName()) + " key #" + std::to_string(i) + " (" +
                   english.pattern(key) + ")");
      EXPECT_FALSE(table.pattern(key).empty());
      EXPECT_EQ(placeholdersOf(table.pattern(key)), placeholdersOf(english.pattern(key)));
      if (!Table::isPlural(key)) continue;
      const auto used = tessel::l10n::pluralCategories(locale);
      for (std::size_t c = 0; c < tessel::l10n::pluralCategoryCount; ++c) {
        const auto category = static_cast<tessel::l10n::PluralCategory>(c);
        const std::string& form = table.pattern(key, category);
        // A form must be non-empty exactly when the locale uses its category, so both a missing
        // and an extra form fail.
        EXPECT_EQ(form.empty(), std::ranges::find(used, category) == used.end()) << "form " << c;
        if (!form.empty()) EXPECT_EQ(placeholdersOf(form), placeholdersOf(english.pattern(key)));
      }
    }
  }
}

}  // namespace tessel::testing
