#include "tessel/l10n/locale_util.h"

#include <gtest/gtest.h>

#include "tessel/l10n/supported_locales.h"

namespace tessel::l10n {
namespace {

TEST(LocaleUtil, ResolvesToTheFirstExactlySupportedLocale) {
  const auto resolve = [](const std::optional<std::vector<Locale>>& preferred) {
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

}  // namespace
}  // namespace tessel::l10n
