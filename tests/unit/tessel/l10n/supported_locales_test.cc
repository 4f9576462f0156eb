#include "tessel/l10n/supported_locales.h"

#include <gtest/gtest.h>

#include "tessel/error/error.h"

namespace tessel::l10n {
namespace {

TEST(SupportedLocales, TablesAreChosenByLanguageExceptForTaiwan) {
  struct Case {
    const char* setting;
    SupportedLocale table;
  };
  for (const auto& [setting, table] : {
           Case{"zh_TW", SupportedLocale::zhTw},
           Case{"zh_CN", SupportedLocale::zh},
           Case{"zh_HK", SupportedLocale::zh},
           Case{"pt_BR", SupportedLocale::pt},
           Case{"in", SupportedLocale::id},
           Case{"en_US", SupportedLocale::en},
       }) {
    SCOPED_TRACE(setting);
    EXPECT_TRUE(isSupported(Locale::fromSetting(setting)));
    EXPECT_EQ(tableLocaleFor(Locale::fromSetting(setting), "T"), table);
  }
}

TEST(SupportedLocales, AnUnsupportedLanguageIsRefusedWithTheLoaderError) {
  EXPECT_FALSE(isSupported(Locale("ko", "KR")));
  try {
    tableLocaleFor(Locale("ko", "KR"), "LibLocalizations");
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "LibLocalizations.delegate failed to load unsupported locale \"ko_KR\". This is "
                 "likely an issue with the localizations generation tool. Please file an issue "
                 "on GitHub with a reproducible sample app and the gen-l10n configuration that "
                 "was used.");
  }
}

}  // namespace
}  // namespace tessel::l10n
