#include "quorix_app/data/store/stores.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "support/box_fixture.h"
#include "tessel/store/box_x.h"
#include "tessel/utils/iso_time.h"

namespace quorix::store {
namespace {

using tessel::runUntil;
using tessel::testing::TempDir;

TEST(StoresTest, OpensTheFourEncryptedBoxesAndReportsTheNewestStamp) {
  chat::registerRecordAdapters();
  TempDir dir;
  runUntil(Stores::init(dir.path().string(), tessel::testing::testCipher()));
  for (const char* name : {"setting", "history", "config", "tool"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(name) + "_enc.hive"))) << name;
  }
  EXPECT_EQ(Stores::setting().softWrap().fetch(), true);

  runUntil(Stores::setting().box().put(std::string(tessel::store::kLastModifiedKey), int64_t{5}));
  const int64_t before = tessel::nowMillis();
  const int64_t latest = Stores::lastModTime();
  EXPECT_GE(latest, before);
  // The never-written tool box took the time it was first asked.
  EXPECT_EQ(tessel::store::lastModified(Stores::tool().box()), latest);
  for (auto* each : Stores::all()) runUntil(each->box().flush());
}

}  // namespace
}  // namespace quorix::store
