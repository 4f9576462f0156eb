/*
 * Exercises ConfigStore over a box opened in a temporary directory. The default profile appears
 * the first time it is fetched and cannot be removed. fetchAll returns profiles stored either as
 * records or as JSON maps, counts entries it cannot read in a single log warning, and leaves out
 * keys of the same box that are not profiles, such as the selected profile id.
 */
#include "quorix_app/data/store/config_store.h"

#include <gtest/gtest.h>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"

namespace quorix::store {
namespace {

using chat::ChatConfig;
using tessel::runUntil;
using tessel::store::Value;
using tessel::testing::TempDir;

// Each test registers the adapters and opens a fresh store in its own temporary directory.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chat::registerRecordAdapters();
    tessel::testing::openIn(configs, dir);
  }
  TempDir dir;
  ConfigStore configs;
};

TEST_F(ConfigStoreTest, TheDefaultProfileIsStoredWhenFirstFetched) {
  EXPECT_TRUE(configs.fetchAll().empty());
  EXPECT_EQ(configs.fetch("defaultId"), ChatConfig::defaults());
  EXPECT_EQ(configs.fetchAll().size(), 1u);
  EXPECT_EQ(configs.fetch("nope"), std::nullopt);
  // Removing the default profile is refused, while removing an id that is not stored reports true.
  EXPECT_FALSE(configs.remove("defaultId"));
  EXPECT_TRUE(configs.remove("nope"));
  EXPECT_TRUE(configs.box().containsKey("defaultId"));
}

TEST_F(ConfigStoreTest, FetchAllReadsRecordsAndJsonMapsAndCountsTheRest) {
  std::vector<std::string> warnings;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { warnings.push_back(record.message); });
  runUntil(configs.put(ChatConfig::defaults().copyWith({.id = "rec"})));
  tessel::spawn(configs.box().put(
      "json", tessel::json::parse(
                  R"({"id":"json","prompt":"","url":"u","key":"k","model":"m","historyLen":2})")));
  // A JSON map with only an id lacks the other profile fields, so it is the single error counted
  // below and fetch returns nothing for it.
  tessel::spawn(configs.box().put("broken", tessel::json::parse(R"({"id":"broken"})")));
  tessel::spawn(configs.profileId().put("rec"));
  // The profile id and selectedKey live in the same box, yet the id list below holds only json and
  // rec.
  tessel::spawn(configs.box().put("selectedKey", "old"));

  const auto all = configs.fetchAll();
  std::vector<std::string> ids;
  for (const auto& entry : all) ids.push_back(entry.first);
  EXPECT_EQ(ids, (std::vector<std::string>{"json", "rec"}));
  EXPECT_EQ(warnings, std::vector<std::string>{"fetchAll config: 1 error(s)"});
  EXPECT_EQ(configs.fetch("broken"), std::nullopt);
  EXPECT_EQ(configs.profileId().fetch(), "rec");
  runUntil(configs.box().flush());
}

}  // namespace
}  // namespace quorix::store
