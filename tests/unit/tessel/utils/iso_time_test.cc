/*
 * Tests parseIso8601 and toIso8601Local, which convert between ISO 8601 local wall-clock text and
 * microseconds since the epoch, using GLib as the reference. Each test sets TZ through ScopedEnv
 * and calls tzset so the C library rereads the zone. tzset is called again after the variable is
 * restored. The zones cover daylight saving on both sides of the Atlantic, plus a fixed half-hour
 * offset.
 */
#include "tessel/utils/iso_time.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessel {
namespace {

// What GLib makes of a text, the reference for the fast reader.
std::optional<int64_t> glibParse(const std::string& text) {
  GTimeZone* local = g_time_zone_new_local();
  GDateTime* time = g_date_time_new_from_iso8601(text.c_str(), local);
  g_time_zone_unref(local);
  if (!time) return std::nullopt;
  // Whole seconds times a million plus the microsecond part gives the same unit parseIso8601
  // returns.
  const int64_t micros = g_date_time_to_unix(time) * 1000000 + g_date_time_get_microsecond(time);
  g_date_time_unref(time);
  return micros;
}

TEST(IsoTime, ReadsLikeGLibInZonesWithDaylightSaving) {
  // The texts cover the skipped and repeated hours of change days, a time before 1970, a leap day,
  // explicit offsets, an invalid month, a date alone and plain junk. Each result only has to equal
  // GLib's, including both giving nothing.
  const char* texts[] = {
      "2024-05-01T09:05:07.250",
      "2024-05-01T09:05:07",
      "2024-05-01T09:05:07.250123",
      "1969-12-31T23:59:59.999",
      "2024-03-31T02:30:00",
      "2024-10-27T02:30:00",
      "2024-02-29T12:00:00.5",
      "2024-05-01T09:05:07Z",
      "2024-05-01T09:05:07.1+02:00",
      "2024-13-01T00:00:00",
      "2024-05-01",
      "not a date",
      // Both sides of each change, read one after the other within their day.
      "2024-03-31T00:30:00",
      "2024-03-31T01:59:59",
      "2024-03-31T03:00:00",
      "2024-03-31T23:59:59",
      "2024-10-27T00:30:00",
      "2024-10-27T01:59:59",
      "2024-10-27T03:00:00",
      "2024-10-27T23:59:59",
      "2024-03-10T01:59:59",
      "2024-03-10T03:00:00",
      "2024-11-03T00:59:59",
      "2024-11-03T02:00:00",
  };
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
    testing::ScopedEnv env("TZ", zone);
    tzset();
    for (const char* text : texts)
      EXPECT_EQ(parseIso8601(text), glibParse(text)) << zone << " " << text;
  }
  // TZ is back to its earlier value here, so this reloads the zone for later tests.
  tzset();
}

// The wall clock GLib shows for `seconds`, the reference for the fast writer.
std::string glibWallClock(int64_t seconds) {
  GDateTime* time = g_date_time_new_from_unix_local(seconds);
  gchar* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%S");
  std::string out = text;
  g_free(text);
  g_date_time_unref(time);
  return out;
}

TEST(IsoTime, WritesTheWallClockLikeGLibAcrossZoneChanges) {
  // The instants are seconds, multiplied by a million below. substr(0, 19) compares only up to
  // whole seconds, since GLib's format has no fraction.
  const int64_t instants[] = {0,          -1,         1711846799, 1711846800, 1729990799,
                              1729990800, 1735689599, 951782400,  4102444800};
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
    testing::ScopedEnv env("TZ", zone);
    tzset();
    for (const int64_t seconds : instants) {
      EXPECT_EQ(toIso8601Local(seconds * 1000000).substr(0, 19), glibWallClock(seconds))
          << zone << " " << seconds;
    }
  }
  tzset();
}

TEST(IsoTime, WritesLocalTimeWithMillisecondsAndMicrosecondsOnlyWhenSet) {
  testing::ScopedEnv env("TZ", "Europe/Berlin");
  tzset();
  // 250 ms is written as ".250". Adding 123 µs makes the fraction six digits long.
  const int64_t micros = *parseIso8601("2024-05-01T09:05:07.250");
  EXPECT_EQ(toIso8601Local(micros), "2024-05-01T09:05:07.250");
  EXPECT_EQ(toIso8601Local(micros + 123), "2024-05-01T09:05:07.250123");
  // -1000 µs is one millisecond before the epoch, which Berlin's winter offset of +1 shows as
  // 00:59:59.999.
  EXPECT_EQ(toIso8601Local(-1000), "1970-01-01T00:59:59.999");
  // The year 42 is still written with four digits.
  EXPECT_EQ(toIso8601Local(*parseIso8601("0042-03-04T05:06:07.008")), "0042-03-04T05:06:07.008");
  tzset();
}

}  // namespace
}  // namespace tessel
