// Runs against the desktop keyring: scripts/test-session provides an unlocked one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/short_id.h"

namespace tessel::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class SecureStoreKeyringTest : public ::testing::Test {
 protected:
  // A key name of its own, so tests never see each other's keys.
  SecureStore::Options options() const { return {dir / "secrets", "test-" + keyName}; }

  TempDir dir;
  const std::string keyName = shortId();
};

TEST_F(SecureStoreKeyringTest, FirstStartCreatesAKeyInTheKeyringThatLaterStartsFind) {
  SecureStore first(options());
  runUntil(first.init());
  ASSERT_FALSE(first.usesFallback()) << "no keyring answered; run under scripts/test-session";
  const auto key = runUntil(first.encryptionKey());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 44u);
  // A key held by the keyring leaves the fallback directory uncreated.
  EXPECT_FALSE(fs::exists(dir / "secrets"));

  SecureStore second(options());
  runUntil(second.init());
  EXPECT_EQ(runUntil(second.encryptionKey()), key);
  // The row ids each store's cipher computes for the same input agree, so the second store works
  // from the same key.
  EXPECT_EQ(second.cipher()->rowId("k"), first.cipher()->rowId("k"));
}

TEST_F(SecureStoreKeyringTest, AKeyInThePreferencesUnderTheLegacyNameMovesIntoTheKeyring) {
  runUntil(PrefStore::init(dir / "preferences.json"));
  const std::string legacy = base64UrlEncode(std::string(32, 'L'));
  const std::string legacyName = std::string(SecureStore::kLegacyPrefPrefix) + "hive_key";
  ASSERT_TRUE(runUntil(PrefStore::set(legacyName, Value(legacy))));

  SecureStore store(options());
  runUntil(store.init());
  EXPECT_EQ(PrefStore::get<std::string>(legacyName), std::nullopt);
  std::ifstream in(dir / "preferences.json");
  // Reads the preferences file itself, so the key must be gone from disk and not only from what
  // PrefStore::get returns.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find(legacy), std::string::npos);
  // No init call here: encryptionKey is asked directly and still returns the moved key.
  SecureStore later(options());
  EXPECT_EQ(runUntil(later.encryptionKey()), legacy);
}

TEST_F(SecureStoreKeyringTest, AKeyKeptInTheFallbackFileMovesIntoTheKeyring) {
  const std::string kept = base64UrlEncode(std::string(32, 'F'));
  fs::create_directories(dir / "secrets");
  // Places a key where the fallback path keeps one: fallbackDirectory/keyName.key.
  std::ofstream(options().fallbackDirectory + "/" + options().keyName + ".key") << kept;

  SecureStore store(options());
  // Called without init, encryptionKey still picks up the file.
  EXPECT_EQ(runUntil(store.encryptionKey()), kept);
  // Once read, the file is deleted; the later store still gets the same key, with neither file nor
  // preference left to read it from.
  EXPECT_FALSE(fs::exists(options().fallbackDirectory + "/" + options().keyName + ".key"));
  SecureStore later(options());
  EXPECT_EQ(runUntil(later.encryptionKey()), kept);
}

}  // namespace
}  // namespace tessel::store
