#include "quorix_app/data/store/stores.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "support/box_fixture.h"
#include "tessel/store/box_x.h"

namespace quorix::store {
namespace {

using tessel::runUntil;
using tessel::testing::TempDir;

TEST(StoresTest, OpensTheFourEncryptedBoxesAndReportsTheNewestStampABackupCarries) {
  chat::registerRecordAdapters();
  TempDir dir;
  runUntil(Stores::init(dir.path().string(), tessel::testing::testCipher()));
  for (const char* name : {"setting", "history", "config", "tool"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(name) + "_enc.hive"))) << name;
  }
  EXPECT_EQ(Stores::setting().softWrap().fetch(), true);

  EXPECT_EQ(Stores::lastModTime(), 0) << "nothing written yet";
  runUntil(Stores::setting().box().put(std::string(tessel::store::kLastModifiedKey), int64_t{9}));
  EXPECT_EQ(Stores::lastModTime(), 0) << "settings do not travel in a backup";
  runUntil(Stores::history().box().put(std::string(tessel::store::kLastModifiedKey), int64_t{7}));
  runUntil(Stores::config().box().put(std::string(tessel::store::kLastModifiedKey), int64_t{5}));
  EXPECT_EQ(Stores::lastModTime(), 7);
  EXPECT_FALSE(Stores::tool().box().containsKey(tessel::store::kLastModifiedKey));
  for (auto* each : Stores::all()) runUntil(each->box().flush());
}

}  // namespace
}  // namespace quorix::store
