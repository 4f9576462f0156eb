// Runs with a session bus address that leads nowhere: no Secret Service answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/log/logger.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/short_id.h"

namespace tessel::store {
namespace {

using testing::TempDir;

// Returns only the permission bits of the path, or 0 when stat fails, so a missing path fails the
// mode checks below instead of matching.
unsigned modeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST(SecureStoreFallbackTest, WithoutAKeyringTheKeyLivesInAPrivateFileAndOneWarningSaysSo) {
  TempDir dir;
  std::vector<std::string> warnings;
  const auto subscription = log::Logger::onRecord([&](const log::Record& record) {
    if (record.level == log::Level::warning) warnings.push_back(record.message);
  });
  runUntil(PrefStore::init(dir / "preferences.json"));
  // A 32-byte key in the store's encoding, kept under the preference name the store takes keys
  // over from.
  const std::string legacy = base64UrlEncode(std::string(32, 'P'));
  runUntil(PrefStore::set("hive_key", Value(legacy)));

  const SecureStore::Options options{dir / "secrets", "box"};
  SecureStore store(options);
  runUntil(store.init());
  EXPECT_TRUE(store.usesFallback());
  EXPECT_EQ(runUntil(store.encryptionKey()), legacy);
  // Taking the key over removes it from the preferences.
  EXPECT_EQ(PrefStore::get<std::string>("hive_key"), std::nullopt);
  EXPECT_EQ(modeOf(dir / "secrets"), 0700u);
  EXPECT_EQ(modeOf(dir / "secrets/box.key"), 0600u);
  EXPECT_EQ(warnings.size(), 1u);

  // The preferences no longer hold a key and this directory is new, so a fresh key is made; 44
  // characters is the padded base64 length of 32 bytes, 11 groups of 4.
  SecureStore fresh({dir / "other", "box"});
  runUntil(fresh.init());
  const auto created = runUntil(fresh.encryptionKey());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->size(), 44u);
  EXPECT_NE(created, legacy);
}

TEST(SecureStoreFallbackTest, AKeyThatCannotBeKeptFailsTheStart) {
  // No directory can be created under /proc, so the fallback file cannot be written and init
  // throws.
  SecureStore store({"/proc/quorix-secrets", "box"});
  try {
    runUntil(store.init());
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Failed to init SecureStore");
  }
}

}  // namespace
}  // namespace tessel::store
