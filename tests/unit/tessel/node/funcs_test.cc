/*
 * Checks Funcs::throttle under an injected clock: a call runs only if more than the gap has passed
 * since the last call that ran for the same id. Calls it declines leave the stored time unchanged.
 * Results come back as bool, optional or a task of optional, depending on what the throttled
 * function returns.
 */
#include <gtest/gtest.h>

#include "tessel/async/run_until.h"
#include "tessel/node/funcs.h"

namespace tessel {
namespace {

class ThrottleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting the start-time map keeps ids from other tests out, and the default id starts at
    // time 0, so its first call always runs.
    Funcs::startTimeMap() = {{"default", 0}};
    // The clock lambda reads the fixture's now, so each test moves time by assigning to now.
    Funcs::setClock([this] { return now; });
  }
  // The real clock is restored so the injected lambda, which captures this fixture, is not used
  // after the fixture is gone.
  void TearDown() override { Funcs::setClock(nullptr); }

  bool call(const std::string& id, int64_t gap) {
    return Funcs::throttle([] {}, id, gap);
  }

  int64_t now = 1'700'000'000'000;
};

TEST_F(ThrottleTest, RunsTheLeadingCallOfEachBurstPerId) {
  const int64_t start = now;
  const struct {
    int64_t at;
    const char* id;
    bool runs;
  } steps[] = {
      {0, "x", true},     // the stored time 0 is far in the past
      {50, "x", false},   // within the gap
      {50, "y", true},    // other ids are independent
      {100, "x", false},  // a gap of exactly the duration is still too short
      {101, "x", true},
      {150, "x", false},
  };
  for (const auto& step : steps) {
    now = start + step.at;
    // From a run at 0, the call at 101 runs even though calls at 50 and 100 were declined, which
    // shows that declined calls do not restart the window.
    EXPECT_EQ(call(step.id, 100), step.runs) << step.id << " at " << step.at;
  }
}

TEST_F(ThrottleTest, DefaultsToTheSharedIdAndGap) {
  EXPECT_TRUE(Funcs::throttle([] {}));
  // The default gap makes 377 ms too short and 378 ms enough, both measured from the first call.
  now += 377;
  EXPECT_FALSE(Funcs::throttle([] {}));
  now += 1;
  // A function that returns a value is wrapped in optional: the value when it runs, nullopt when
  // throttled.
  EXPECT_EQ(Funcs::throttle([] { return 7; }), std::optional(7));
  EXPECT_EQ(Funcs::throttle([] { return 7; }), std::nullopt);
}

TEST_F(ThrottleTest, AsyncOperationsYieldTheirResultOrNothing) {
  const auto op = [] { return ready(std::string("synced")); };
  // An asynchronous operation yields a task of optional. The second call at 4000 ms falls inside
  // the 5000 ms gap, so the task gives nullopt.
  EXPECT_EQ(runUntil(Funcs::throttle(op, "SyncIface.sync", 5000)), std::optional<std::string>("synced"));
  now += 4000;
  EXPECT_EQ(runUntil(Funcs::throttle(op, "SyncIface.sync", 5000)), std::nullopt);
}

}  // namespace
}  // namespace tessel
