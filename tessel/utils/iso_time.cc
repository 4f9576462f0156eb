#include "tessel/utils/iso_time.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>
#include <optional>

namespace tessel {
namespace {

struct UnrefDateTime {
  void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using DateTimePtr = std::unique_ptr<GDateTime, UnrefDateTime>;

int64_t floorDiv(int64_t value, int64_t divisor) {
  return value >= 0 ? value / divisor : (value - divisor + 1) / divisor;
}

int64_t localOffsetAt(int64_t instant) {
  const auto time = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&time, &local);
  return local.tm_gmtoff;
}

// The local zone's offset from UTC at `instant` (seconds since the epoch). A backup holds
// hundreds of thousands of dates and a zone changes its offset a few times a year at most:
// a day whose first and last second share an offset keeps it throughout, so the zone is
// asked twice per day, and at every instant only on a day in which the offset changes.
int64_t utcOffsetAt(int64_t instant) {
  constexpr int64_t day = 86400;
  struct Cached {
    int64_t day = INT64_MIN;
    // None on a day in which the offset changes.
    std::optional<int64_t> offset;
    const char* zone = nullptr;
  };
  thread_local Cached cached;
  const int64_t key = floorDiv(instant, day);
  // tzset() replaces the zone names when the zone changes; a new zone starts afresh.
  if (key != cached.day || cached.zone != tzname[0]) {
    const int64_t first = localOffsetAt(key * day);
    cached.offset =
        first == localOffsetAt(key * day + day - 1) ? std::optional(first) : std::nullopt;
    cached.day = key;
    cached.zone = tzname[0];
  }
  return cached.offset ? *cached.offset : localOffsetAt(instant);
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

// The civil date of a day count from 1970-01-01 (proleptic Gregorian).
Civil civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// `value` in decimal with at least `width` characters, zeros after any sign, as printf's
// "%0*d" writes it.
void appendPadded(std::string& out, int64_t value, int width) {
  if (value < 0) {
    out.push_back('-');
    value = -value;
    --width;
  }
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(static_cast<size_t>(std::max(width - count, 0)), '0');
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace

int64_t nowMicros() { return g_get_real_time(); }

int64_t nowMillis() { return floorDiv(nowMicros(), 1000); }

std::string toIso8601Local(int64_t micros) {
  // Floor division, so times before 1970 keep a non-negative fraction.
  const int64_t seconds = floorDiv(micros, 1000000);
  const int64_t fraction = micros - seconds * 1000000;
  // Arithmetic on the cached offset, not GDateTime: backups format a date per message.
  const int64_t wall = seconds + utcOffsetAt(seconds);
  const int64_t days = floorDiv(wall, 86400);
  const int64_t secondOfDay = wall - days * 86400;
  const Civil date = civilFromDays(days);
  // By hand rather than with printf: a backup writes one per message.
  std::string text;
  text.reserve(26);
  appendPadded(text, date.year, 4);
  text.push_back('-');
  appendPadded(text, date.month, 2);
  text.push_back('-');
  appendPadded(text, date.day, 2);
  text.push_back('T');
  appendPadded(text, secondOfDay / 3600, 2);
  text.push_back(':');
  appendPadded(text, secondOfDay / 60 % 60, 2);
  text.push_back(':');
  appendPadded(text, secondOfDay % 60, 2);
  text.push_back('.');
  appendPadded(text, fraction / 1000, 3);
  if (fraction % 1000 != 0) appendPadded(text, fraction % 1000, 3);
  return text;
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool readDigits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The common form this app writes, "YYYY-MM-DDTHH:MM:SS[.fraction]" in local time, read
// without GDateTime; anything else is left to GLib.
std::optional<int64_t> parseLocalFast(std::string_view text) {
  int year, month, day, hour, minute, second;
  if (!readDigits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != ' ') || !readDigits(text, 11, 2, hour) || text[13] != ':' ||
      !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  int64_t micros = 0;
  size_t at = 19;
  if (at < text.size()) {
    if (text[at] != '.' && text[at] != ',') return std::nullopt;
    int64_t scale = 100000;
    for (++at; at < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9') return std::nullopt;
      micros += (text[at] - '0') * scale;
      scale /= 10;
    }
    if (at == 20) return std::nullopt;
  }
  const int64_t wall =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second;
  // The zone's offset at that wall time: guess with the offset at the same instant in UTC,
  // then correct once, which settles daylight-saving changes.
  int64_t instant = wall - utcOffsetAt(wall);
  instant = wall - utcOffsetAt(instant);
  // A wall time that the clock skipped (spring forward) has no instant of its own; GLib's
  // choice for it is the one the stored data was read with.
  if (instant + utcOffsetAt(instant) != wall) return std::nullopt;
  return instant * 1000000 + micros;
}

}  // namespace

std::optional<int64_t> parseIso8601(std::string_view text) {
  if (const auto fast = parseLocalFast(text)) return fast;
  const std::string copy(text);
  GTimeZone* local = g_time_zone_new_local();
  const DateTimePtr time(g_date_time_new_from_iso8601(copy.c_str(), local));
  g_time_zone_unref(local);
  if (!time) return std::nullopt;
  return g_date_time_to_unix(time.get()) * 1000000 + g_date_time_get_microsecond(time.get());
}

std::string localDateTimeText(int64_t millis) {
  std::string text = toIso8601Local(millis * 1000).substr(0, 16);
  text[10] = ' ';
  return text;
}

}  // namespace tessel
