#include "tessel/l10n/locale.h"

#include <gtest/gtest.h>

#include "tessel/error/error.h"
#include "tessel/l10n/locale_util.h"
#include "tessel/l10n/supported_locales.h"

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

TEST(LocaleUtil, ResolvesToTheFirstExactlySupportedLocale) {
  const auto resolve = [](std::optional<std::vector<Locale>> preferred) {
    return LocaleUtil::resolve(preferred, supportedLocales()).toString();
  };
  EXPECT_EQ(resolve(std::vector{Locale("fr", "FR"), Locale("de")}), "de");
  EXPECT_EQ(resolve(std::vector{Locale("de", "DE")}), "en");
  EXPECT_EQ(resolve(std::vector{Locale("pt", "BR")}), "en");
  EXPECT_EQ(resolve(std::vector{Locale("zh", "TW")}), "zh_TW");
  EXPECT_EQ(resolve(std::vector{Locale("zh")}), "zh");
  EXPECT_EQ(resolve(std::vector{Locale("in")}), "id");
  EXPECT_EQ(resolve(std::vector<Locale>{}), "en");
  EXPECT_EQ(resolve(std::nullopt), "en");
  // A script makes a locale different from the script-less supported one.
  EXPECT_EQ(resolve(std::vector{Locale("zh", "TW", "Hant")}), "en");
}

TEST(LocaleUtil, TheSettingOverridesTheSystemLocales) {
  const std::vector system{Locale("fr", "FR"), Locale("de")};
  EXPECT_EQ(LocaleUtil::preferredLocales("", system), system);
  EXPECT_EQ(LocaleUtil::preferredLocales("zh_TW", system), std::vector{Locale("zh", "TW")});
}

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
