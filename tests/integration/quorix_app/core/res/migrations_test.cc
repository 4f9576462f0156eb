/*
 * Checks the startup migration that rewrites stored chat-profile addresses so they end in /v1,
 * with the stored last_ver preference deciding whether it runs. Each test seeds the profile store
 * and last_ver through the fixture helpers and calls migrate(). It then reads back the profiles,
 * the selected profile, the dialogs recorded by the fake UI port and the new last_ver. SetUp
 * points the shared home state at the fake port and empties the store so tests do not see each
 * other's profiles, and TearDown detaches the port again.
 */
#include "quorix_app/core/res/migrations.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ui_port.h"
#include "tessel/async/run_until.h"
#include "tessel/store/pref_store.h"

namespace quorix::res {
namespace {

using chat::ChatConfig;
using tessel::runUntil;

class MigrationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home::home().ui = &ui;
    removeAllProfiles();
  }
  void TearDown() override { home::home().ui = nullptr; }

  static const store::ConfigStore& configs() { return store::Stores::config(); }
  static void removeAllProfiles() {
    // Each removal is awaited with runUntil before the next one starts.
    for (const auto& [id, profile] : configs().fetchAll()) runUntil(configs().box().remove(id));
  }
  static void addProfile(const std::string& id, const std::string& url) {
    runUntil(configs().put(ChatConfig::defaults().copyWith({.id = id, .url = url})));
  }
  static void setLastVer(int64_t value) {
    runUntil(tessel::store::PrefStore::set("last_ver", value));
  }
  static int64_t lastVer() {
    // An unset preference reads as 0, the same value the tests store for a store with no earlier
    // version.
    return tessel::store::PrefStore::get<int64_t>("last_ver").value_or(0);
  }
  static void migrate() {
    runUntil(MigrationFns::migrate());
    runUntil(tessel::store::PrefStore::set("probe", int64_t{1}));  // the write of last_ver is done
  }

  testing::FakeUiPort ui;
};

TEST_F(MigrationsTest, OldProfilesGainV1Once) {
  addProfile("host", "http://127.0.0.1:9");
  addProfile("slash", "http://127.0.0.1:9/");
  addProfile("done", "http://127.0.0.1:9/v1");
  // Selects host as the current profile so the test can check that the in-memory selection is
  // rewritten along with the stored copy.
  OpenAICfg::vn().setValue(*configs().fetch("host"));
  // With 313 stored, the rewrite runs and asks; the next test shows that 314 asks nothing.
  setLastVer(313);
  migrate();

  EXPECT_EQ(configs().fetch("host")->url, "http://127.0.0.1:9/v1");
  EXPECT_EQ(configs().fetch("slash")->url, "http://127.0.0.1:9/v1");
  EXPECT_EQ(configs().fetch("done")->url, "http://127.0.0.1:9/v1");
  EXPECT_EQ(OpenAICfg::current().url, "http://127.0.0.1:9/v1") << "the current profile follows";
  // One question covers all three profiles, not one per profile.
  EXPECT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(lastVer(), 326);
}

TEST_F(MigrationsTest, NewerDataOrNoProfilesAskNothing) {
  // 314 is a stored value too new to ask, and 0 is paired with an empty store because no profile
  // is added for it.
  for (const int64_t stored : {314, 0}) {
    if (stored) addProfile("host", "http://127.0.0.1:9");
    setLastVer(stored);
    migrate();
    EXPECT_TRUE(ui.dialogs.empty()) << stored;
    EXPECT_EQ(lastVer(), 326);
    // Clears the profile added for 314 so the 0 pass starts with none.
    removeAllProfiles();
  }
}

TEST_F(MigrationsTest, ANewInstallsDefaultProfileGainsV1WithoutAQuestion) {
  // The default profile with last_ver 0 is rewritten silently to the build's OpenAI origin plus
  // /v1.
  runUntil(configs().put(ChatConfig::defaults()));
  setLastVer(0);
  migrate();
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_EQ(configs().fetch(std::string(ChatConfig::defaultId))->url,
            std::string(build_settings::openaiOrigin) + "/v1");
  EXPECT_EQ(lastVer(), 326);
}

}  // namespace
}  // namespace quorix::res
