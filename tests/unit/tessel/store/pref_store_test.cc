/*
 * Checks the process-wide preference store: PrefStore::init binds it to one JSON file, then set,
 * get and remove work on that file, and PrefProp and PrefPropDefault read through it. Each init
 * replaces the file in use, so the tests switch files to force a reload from disk. Calls that
 * return tasks are driven to completion with runUntil.
 */
#include "tessel/store/pref_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"
#include "tessel/async/run_until.h"

namespace tessel::store {
namespace {

using testing::TempDir;

TEST(PrefStoreTest, KeepsIntegersAndTextsAndRefusesOtherTypes) {
  TempDir dir;
  const std::string path = dir / "prefs/preferences.json";
  runUntil(PrefStore::init(path));
  EXPECT_TRUE(runUntil(PrefStore::set("last_ver", Value(int64_t{42}))));
  EXPECT_TRUE(runUntil(PrefStore::set("name", Value("x"))));
  // set accepts only integers and texts. A boolean gives false and is not stored.
  EXPECT_FALSE(runUntil(PrefStore::set("flag", Value(true))));
  EXPECT_EQ(PrefStore::get<int64_t>("last_ver"), 42);
  EXPECT_EQ(PrefStore::get<std::string>("last_ver"), std::nullopt);
  EXPECT_EQ(PrefStore::get<bool>("flag"), std::nullopt);
  runUntil(PrefStore::remove("name"));

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The file is created readable and writable by its owner only, which is 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Reopened from the file.
  runUntil(PrefStore::init(dir / "other.json"));
  runUntil(PrefStore::init(path));
  EXPECT_EQ(PrefStore::get<int64_t>("last_ver"), 42);
  EXPECT_EQ(PrefStore::get<std::string>("name"), std::nullopt);
  // A key never written falls back to the given default.
  EXPECT_EQ(PrefPropDefault<bool>("ime_suggestions", true).get(), true);
}

TEST(PrefStoreTest, BooleansWrittenByOthersReadAndADamagedFileIsSetAside) {
  TempDir dir;
  std::ofstream(dir / "booleans.json") << R"({"ime_suggestions": false})";
  runUntil(PrefStore::init(dir / "booleans.json"));
  EXPECT_EQ(PrefPropDefault<bool>("ime_suggestions", true).get(), false);

  // The closing brace is missing, so this file cannot be parsed.
  std::ofstream(dir / "broken.json") << R"({"last_ver": 4)";
  runUntil(PrefStore::init(dir / "broken.json"));
  EXPECT_EQ(PrefProp<int64_t>("last_ver").get(), std::nullopt);
  // The unparsable file is renamed with the .unreadable suffix, and the store starts empty.
  EXPECT_TRUE(std::filesystem::exists(dir / "broken.json.unreadable"));
}

}  // namespace
}  // namespace tessel::store
