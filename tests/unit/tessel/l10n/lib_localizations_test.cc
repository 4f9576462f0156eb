#include "tessel/l10n/lib_localizations.h"

#include <gtest/gtest.h>

#include "support/l10n_completeness.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"

namespace tessel::l10n {
namespace {

TEST(LibLocalizations, EveryLocaleDefinesEveryKeyWithTheEnglishParameters) {
  tessel::testing::expectEveryLocaleComplete<LibLocalizations>();
}

TEST(LibLocalizations, EnglishParameterisedTexts) {
  const LibLocalizations en(SupportedLocale::en);
  EXPECT_EQ(en.delFmt("Untitled", "Chat"), "Delete Chat (Untitled)?");
  EXPECT_EQ(en.versionHasUpdate("330"), "Found: v1.0.330, click to update");
  EXPECT_EQ(en.versionUpdated("326"), "Current: v1.0.326, is up to date");
  EXPECT_EQ(en.ok(), "Okay");
}

TEST(LibLocalizations, CountsTakeTheFormOfTheirLanguage) {
  const struct {
    SupportedLocale locale;
    std::int64_t count;
    const char* minutes;
  } cases[] = {
      {SupportedLocale::en, 1, "1 minute"},      {SupportedLocale::en, 2, "2 minutes"},
      {SupportedLocale::de, 1, "1 Minute"},      {SupportedLocale::de, 0, "0 Minuten"},
      {SupportedLocale::fr, 0, "0 minute"},      {SupportedLocale::fr, 2, "2 minutes"},
      {SupportedLocale::ru, 21, "21 минута"},    {SupportedLocale::ru, 3, "3 минуты"},
      {SupportedLocale::ru, 11, "11 минут"},     {SupportedLocale::uk, 22, "22 хвилини"},
      {SupportedLocale::uk, 5, "5 хвилин"},      {SupportedLocale::ja, 1, "1 分"},
      {SupportedLocale::zhTw, 2, "2 分鐘"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(LibLocalizations(each.locale).minute(each.count), each.minutes)
        << localeName(each.locale) << " " << each.count;
  }
}

TEST(LibLocalizations, TaiwanInheritsWhatItDoesNotTranslateFromSimplifiedChinese) {
  const auto zhTw = lookupLibLocalizations(Locale::fromSetting("zh_TW"));
  EXPECT_EQ(zhTw.localeName(), "zh_TW");
  EXPECT_EQ(zhTw.backup(), "備份");
  EXPECT_EQ(zhTw.attention(), LibLocalizations(SupportedLocale::zh).attention());
}

TEST(LibLocalizations, UnsupportedLocalesFailToLoad) {
  EXPECT_THROW(lookupLibLocalizations(Locale("ko")), Error);
}

TEST(LibL10n, IsEnglishUntilATableIsInstalledAndFallsBackToEnglish) {
  EXPECT_EQ(LibL10n::current().localeName(), "en");
  const LibLocalizations german(SupportedLocale::de);
  LibL10n::setLibL10n(&german);
  EXPECT_EQ(LibL10n::current().cancel(), "Abbrechen");
  LibL10n::setLibL10n(nullptr);
  EXPECT_EQ(LibL10n::current().cancel(), "Cancel");
}

}  // namespace
}  // namespace tessel::l10n
