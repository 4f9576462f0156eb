#include "tessel/l10n/locale.h"

#include <gtest/gtest.h>

namespace tessel::l10n {
namespace {

TEST(Locale, DeprecatedCodesBecomeCanonical) {
  struct Case {
    const char* setting;
    const char* language;
    const char* country;
  };
  for (const auto& [setting, language, country] : {
           Case{"in", "id", ""},
           Case{"iw_IL", "he", "IL"},
           Case{"mo", "ro", ""},
           Case{"de_DD", "de", "DE"},
           Case{"my_BU", "my", "MM"},
           Case{"zh_TW", "zh", "TW"},
       }) {
    SCOPED_TRACE(setting);
    const auto locale = Locale::fromSetting(setting);
    EXPECT_EQ(locale.languageCode(), language);
    EXPECT_EQ(locale.countryCode(), country);
  }
  EXPECT_EQ(Locale("in"), Locale("id"));
  EXPECT_EQ(Locale::fromSetting("zh_TW").toString(), "zh_TW");
}

}  // namespace
}  // namespace tessel::l10n
