/*
 * Checks that Logger delivers records to onRecord subscribers only while the returned Subscription
 * lives, and that a global root level filters records before delivery. A record carries the logger
 * name, level, message and, when an exception is passed, its message and a stack trace.
 */
#include <gtest/gtest.h>

#include "tessel/error/error.h"
#include "tessel/log/logger.h"

namespace tessel::log {
namespace {

TEST(Logger, RecordsReachSubscribersUntilTheSubscriptionEnds) {
  // The root level is global and another test sets it to warning, so it is reset here to let info
  // through.
  Logger::setRootLevel(Level::all);
  std::vector<Record> seen;
  {
    const Subscription subscription = Logger::onRecord([&](const Record& r) { seen.push_back(r); });
    Logger("Backup").info("Merge done");
    try {
      throw Error("Invalid URL");
    } catch (...) {
      // Passing the current exception fills the record's error with the Error message and its
      // stackTrace with a trace that includes this test's function name.
      Loggers::app().warning("sync failed", std::current_exception());
    }
  }
  // The subscription has been destroyed by now, so this record must not reach seen and the count
  // stays at 2.
  Logger("Backup").info("after the subscription ended");

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].loggerName, "Backup");
  EXPECT_EQ(seen[0].level, Level::info);
  EXPECT_EQ(seen[0].message, "Merge done");
  EXPECT_FALSE(seen[0].error);
  EXPECT_EQ(seen[1].loggerName, "App");
  EXPECT_EQ(seen[1].level.name, "WARNING");
  EXPECT_EQ(seen[1].error, "Invalid URL");
  ASSERT_TRUE(seen[1].stackTrace);
  EXPECT_NE(seen[1].stackTrace->find("RecordsReachSubscribers"), std::string::npos) << *seen[1].stackTrace;
}

// With root level warning the info call is dropped and the warning passes. Lowering the root to
// all lets finest through, so exactly two records arrive.
TEST(Logger, TheRootLevelDecidesWhatPasses) {
  int count = 0;
  const Subscription subscription = Logger::onRecord([&](const Record&) { ++count; });
  Logger::setRootLevel(Level::warning);
  Logger("x").info("dropped");
  Logger("x").warning("kept");
  Logger::setRootLevel(Level::all);
  Logger("x").log(Level::finest, "kept too");
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace tessel::log
