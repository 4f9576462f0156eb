// The start-up steps that open storage, on an empty home directory, against the desktop
// keyring that scripts/test-session provides. Process-wide state: one test per process.
#include <gtest/gtest.h>

#include <filesystem>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/paths.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;
using tessel::runUntil;
using tessel::testing::TempDir;

// The steps run in this order: paths, record adapters, preferences, and then the stores, which
// create the key and the four encrypted boxes.
TEST(FirstStartTest, AnEmptyHomeGetsAKeyInTheKeyringAndFourEncryptedBoxesOfDefaults) {
  TempDir home;
  fs::create_directories(home.path() / ".config");
  tessel::testing::ScopedEnv homeEnv("HOME", home.path().c_str());
  tessel::testing::ScopedEnv dataEnv("XDG_DATA_HOME", (home / "data").c_str());
  // Documents points into the temporary home, so Paths::doc() and the boxes checked below land
  // there.
  tessel::platform::Ports::provide<tessel::platform::StandardDirs>(
      std::make_shared<tessel::testing::FakeStandardDirs>(home / "Documents"));

  runUntil(tessel::Paths::init());
  chat::registerRecordAdapters();
  runUntil(tessel::store::PrefStore::init());
  runUntil(store::Stores::init());

  const fs::path doc = tessel::Paths::doc();
  for (const char* name : {"setting", "history", "config", "tool"}) {
    EXPECT_TRUE(fs::exists(doc / (std::string(name) + "_enc.hive"))) << name;
  }
  auto& secure = tessel::store::SecureStore::shared();
  EXPECT_FALSE(secure.usesFallback()) << "no keyring answered; run under scripts/test-session";
  EXPECT_EQ(runUntil(secure.encryptionKey())->size(), 44u);
  // Because the keyring holds the key, no secrets folder is written under the data home.
  EXPECT_FALSE(fs::exists(home / "data/quorix/secrets"));

  EXPECT_TRUE(store::Stores::history().fetchAll().empty());
  // These are the values a fresh start fills in.
  EXPECT_EQ(store::Stores::setting().avatar().fetch(), "🧐");
  EXPECT_EQ(store::Stores::config().profileId().fetch(), "defaultId");
  EXPECT_FALSE(store::Stores::tool().enabled().fetch());
  // Each box is flushed so that its writes finish before the test ends.
  for (auto* each : store::Stores::all()) runUntil(each->box().flush());
}

}  // namespace
}  // namespace quorix
