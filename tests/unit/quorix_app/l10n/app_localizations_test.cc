#include "quorix_app/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "quorix_app/l10n/l10n.h"
#include "support/l10n_completeness.h"
#include "tessel/error/error.h"
#include "tessel/l10n/locale_util.h"

namespace quorix::l10n {
namespace {

using tessel::l10n::Locale;
using tessel::l10n::LocaleUtil;
using tessel::l10n::SupportedLocale;

// The table the app shows for a `locale` setting and the system's locales.
AppLocalizations tableFor(std::string_view setting, std::vector<Locale> system = {}) {
  const auto preferred = LocaleUtil::preferredLocales(setting, std::move(system));
  return lookupAppLocalizations(LocaleUtil::resolve(preferred, tessel::l10n::supportedLocales()));
}

TEST(AppLocalizations, EveryLocaleDefinesEveryKeyWithTheEnglishParameters) {
  tessel::testing::expectEveryLocaleComplete<AppLocalizations>();
}

TEST(AppLocalizations, TheSettingAndSystemLocalesPickTheTable) {
  EXPECT_EQ(tableFor("", {Locale("fr", "FR"), Locale("de")}).languageName(), "Deutsch");
  EXPECT_EQ(tableFor("", {Locale("de", "DE")}).languageName(), "English");
  EXPECT_EQ(tableFor("in").languageName(), "Bahasa Indonesia");
  EXPECT_EQ(tableFor("pt_BR").languageName(), "English");
  EXPECT_EQ(tableFor("zh").languageName(), "简体中文");
  const auto zhTw = tableFor("zh_TW");
  EXPECT_EQ(zhTw.localeName(), "zh_TW");
  EXPECT_EQ(zhTw.languageName(), "繁體中文");
  EXPECT_EQ(zhTw.attention(), AppLocalizations(SupportedLocale::zh).attention());
}

TEST(AppLocalizations, EnglishParameterisedTexts) {
  const AppLocalizations en(SupportedLocale::en);
  EXPECT_EQ(en.delFmt("Untitled", "Chat"), "Delete Chat (Untitled)?");
  EXPECT_EQ(en.historyToolHelp({"a", "b"}), "Load chats containing keywords [a, b] as context?");
  EXPECT_EQ(en.emptyFields("Key, Model"), "Key, Model is empty");
  EXPECT_EQ(en.fileNotFound("a.png"), "File (a.png) not found");
  EXPECT_EQ(en.memoryTip("<?>"), "Memorise [<?>]?");
  EXPECT_EQ(en.sureRestoreFmt(en.chatCount(3)),
            "Are you sure you want to restore the backup (3 chats)?");
  EXPECT_EQ(en.syncConflict("iCloud", "WebDAV"),
            "Sync conflict: can't turn on iCloud and WebDAV at the same time.");
  EXPECT_EQ(en.toolPermissionTitle("Http Request"), "Run Http Request?");
  EXPECT_EQ(en.restoreOpenaiTip("https://d"), "Document can be found [here](https://d)");
  EXPECT_EQ(en.initChatHelp("https://i", "https://s"),
            "### 📖 Tip\n"
            "- Overscroll on the chat page to switch chat history.\n"
            "- Long press chat to free copy raw markdown data / delete / etc.\n"
            "- URL scheme usage can be found [here](https://s)\n"
            "\n"
            "### 🔍 Help\n"
            "- If you have found a bug, please use [GitHub Issues](https://i)");
}

TEST(AppLocalizations, CountsTakeThePluralFormOfTheLanguage) {
  const struct {
    SupportedLocale locale;
    int64_t count;
    const char* messages;
    const char* chats;
  } cases[] = {
      {SupportedLocale::en, 1, "1 message", "1 chat"},
      {SupportedLocale::en, 2, "2 messages", "2 chats"},
      {SupportedLocale::de, 2, "2 Nachrichten", "2 Chats"},
      {SupportedLocale::fr, 0, "0 message", "0 discussion"},
      {SupportedLocale::ru, 2, "2 сообщения", "2 чата"},
      {SupportedLocale::ru, 12, "12 сообщений", "12 чатов"},
      {SupportedLocale::uk, 31, "31 повідомлення", "31 чат"},
      {SupportedLocale::zhTw, 3, "3 則訊息", "3 個對話"},
  };
  for (const auto& each : cases) {
    const AppLocalizations table(each.locale);
    EXPECT_EQ(table.messageCount(each.count), each.messages) << table.localeName();
    EXPECT_EQ(table.chatCount(each.count), each.chats) << table.localeName();
  }
  const AppLocalizations en(SupportedLocale::en);
  EXPECT_EQ(en.mergeConflicts(1), "1 kept as a conflict copy");
  EXPECT_TRUE(en.toolRoundLimitReached(1).starts_with("The model called tools 1 time in a row"));
}

TEST(AppLocalizations, TheOpenAiAddressComesFromTheBuildSettings) {
  EXPECT_EQ(AppLocalizations(SupportedLocale::en).apiUrlV1Tip(),
            std::string("Similar to ") + build_settings::openaiOrigin +
                "/v1 (requiring the final /v1). Continue using this URL?");
}

TEST(AppLocalizations, UnsupportedLocalesFailToLoadAndTheCurrentTableStartsEnglish) {
  EXPECT_THROW(lookupAppLocalizations(Locale("ko")), tessel::Error);
  EXPECT_EQ(l10n.localeName(), "en");
  EXPECT_EQ(l10n.newChat(), "New chat");
}

}  // namespace
}  // namespace quorix::l10n
