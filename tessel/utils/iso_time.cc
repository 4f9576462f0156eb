#include "tessel/utils/iso_time.h"

#include <glib.h>

#include <cstdio>
#include <memory>

namespace tessel {
namespace {

struct UnrefDateTime {
  void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using DateTimePtr = std::unique_ptr<GDateTime, UnrefDateTime>;

}  // namespace

int64_t nowMicros() { return g_get_real_time(); }

std::string toIso8601Local(int64_t micros) {
  // Floor division, so times before 1970 keep a non-negative fraction.
  int64_t seconds = micros / 1000000;
  int64_t fraction = micros % 1000000;
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  const DateTimePtr time(g_date_time_new_from_unix_local(seconds));
  if (!time) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                g_date_time_get_year(time.get()), g_date_time_get_month(time.get()),
                g_date_time_get_day_of_month(time.get()), g_date_time_get_hour(time.get()),
                g_date_time_get_minute(time.get()), g_date_time_get_second(time.get()),
                static_cast<int>(fraction / 1000));
  std::string out = text;
  if (fraction % 1000 != 0) {
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(fraction % 1000));
    out += text;
  }
  return out;
}

std::optional<int64_t> parseIso8601(std::string_view text) {
  const std::string copy(text);
  GTimeZone* local = g_time_zone_new_local();
  const DateTimePtr time(g_date_time_new_from_iso8601(copy.c_str(), local));
  g_time_zone_unref(local);
  if (!time) return std::nullopt;
  return g_date_time_to_unix(time.get()) * 1000000 + g_date_time_get_microsecond(time.get());
}

}  // namespace tessel
