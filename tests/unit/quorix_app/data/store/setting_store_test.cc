/*
 * Checks the setting and tool stores on fresh boxes: the defaults the setting getters return, that
 * saving sync settings leaves the box's last-modified stamp unset while other settings set it, and
 * how the tool store reads scripts, memories and the disabled tool list from raw box entries.
 */
#include "quorix_app/data/store/setting_store.h"

#include <gtest/gtest.h>

#include "quorix_app/data/store/tool_store.h"
#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/store/box_x.h"

namespace quorix::store {
namespace {

using tessel::runUntil;
using tessel::store::kLastModifiedKey;
using tessel::store::List;
using tessel::store::Value;
using tessel::testing::TempDir;

TEST(SettingStoreTest, FreshDefaultsOnLinux) {
  TempDir dir;
  SettingStore settings;
  tessel::testing::openIn(settings, dir);
  EXPECT_TRUE(settings.hideTitleBar().fetch());
  EXPECT_FALSE(settings.cupertinoRoute().fetch());
  EXPECT_FALSE(settings.scrollSwitchChat().fetch());
  EXPECT_EQ(settings.themeColorSeed().fetch(), 4287106639);
  EXPECT_EQ(settings.avatar().fetch(), "🧐");
  EXPECT_EQ(settings.confrimDel().key(), "confrimDel");
  EXPECT_EQ(settings.windowSize().fetch(), "");
}

TEST(SettingStoreTest, SyncSettingsNeverStampTheBox) {
  TempDir dir;
  SettingStore settings;
  tessel::testing::openIn(settings, dir);
  // Five sync-related writes, none of which stamps the box.
  runUntil(settings.webdavUrl().put("https://dav"));
  runUntil(settings.webdavSync().put(true));
  runUntil(settings.webdavUser().put("u"));
  runUntil(settings.webdavPwd().put("p"));
  runUntil(settings.icloudSync().put(true));
  EXPECT_EQ(settings.box().get(kLastModifiedKey), nullptr);
  // softWrap is an ordinary setting, so writing it stamps the box.
  runUntil(settings.softWrap().put(false));
  EXPECT_NE(settings.box().get(kLastModifiedKey), nullptr);
}

TEST(ToolStoreTest, ScriptsAreTheTextValuedPrefixedKeys) {
  TempDir dir;
  ToolStore tools;
  tessel::testing::openIn(tools, dir);
  // Only keys with the _jsScripts_ prefix and a text value count as scripts; the prefix is
  // stripped from the name, and the integer-valued x is left out.
  tessel::spawn(tools.box().put("_jsScripts_hello", "1+1"));
  tessel::spawn(tools.box().put("_jsScripts_x", 3));
  tessel::spawn(tools.box().put("memories", List{Value("m")}));
  EXPECT_EQ(tools.jsScripts(),
            (std::vector<std::pair<std::string, std::string>>{{"hello", "1+1"}}));
  EXPECT_EQ(tools.memories().fetch(), std::vector<std::string>{"m"});
  EXPECT_EQ(tools.toolsRegExp().fetch(), "gpt-4o|gpt-4-turbo|gpt-3.5-turbo|deepseek");

  // A list holding a non-text item reads as empty rather than as just its text items.
  tessel::spawn(tools.box().put("disabledTools", List{Value("a"), Value(2)}));
  EXPECT_TRUE(tools.disabledTools().fetch().empty());
  runUntil(tools.box().flush());
}

}  // namespace
}  // namespace quorix::store
