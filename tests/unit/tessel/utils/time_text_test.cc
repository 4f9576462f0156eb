#include "tessel/utils/time_text.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

TEST(TimeText, AgoTakesTheLargestWholeUnit) {
  struct Case {
    std::chrono::microseconds age;
    const char* expected;
  };
  const Case cases[] = {
      {0s, "0 seconds"},
      {1s, "1 second"},
      {59s, "59 seconds"},
      {59s + 999ms, "59 seconds"},
      {60s, "1 minute"},
      {90s, "1 minute"},
      {59min + 59s, "59 minutes"},
      {1h, "1 hour"},
      {23h + 59min, "23 hours"},
      {24h, "1 day"},
      {25h, "1 day"},
      {24h * 400, "400 days"},
      // A last message stamped ahead of this clock reads as far away as one behind it.
      {-90s, "1 minute"},
      {-50h, "2 days"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(toAgoStr(each.age), each.expected) << each.age.count();
  }
}

TEST(TimeText, YmdhmsPadsEveryPartButTheYearInLocalTime) {
  struct Case {
    const char* zone;
    int64_t micros;
    const char* expected;
  };
  // 2024-03-05T04:06:07.890Z
  constexpr int64_t march5 = 1709611567890000;
  const Case cases[] = {
      {"UTC", march5, "2024-03-05 04:06:07"},
      {"Asia/Kolkata", march5, "2024-03-05 09:36:07"},
      {"America/New_York", march5, "2024-03-04 23:06:07"},
      {"UTC", 0, "1970-01-01 00:00:00"},
      // Before the epoch the fraction belongs to the earlier second.
      {"UTC", -1, "1969-12-31 23:59:59"},
  };
  for (const Case& each : cases) {
    testing::ScopedEnv env("TZ", each.zone);
    tzset();
    EXPECT_EQ(ymdhms(each.micros), each.expected) << each.zone << " " << each.micros;
  }
  tzset();
}

}  // namespace
}  // namespace tessel
