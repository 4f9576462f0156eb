#include "quorix_app/core/import/export_date.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <string>
#include <vector>

namespace quorix::import {
namespace {

using tessel::store::DateTime;

// The widest span a chat time may have: 100,000,000 days either side of the epoch.
constexpr int64_t maxEpochSeconds = 100'000'000LL * 24 * 60 * 60;

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  // Minutes east of UTC when the text names its zone; local time otherwise.
  std::optional<int> utcOffset;
  bool twelveHourClock = false;
};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == ',')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.remove_suffix(1);
  return text;
}

std::optional<int> integer(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
    return std::nullopt;
  }
  return value;
}

// "14:05:59", "2:05:59 PM", "14:05" or "14:05:59.123".
bool readClock(std::string_view text, Fields& fields) {
  text = trim(text);
  std::optional<int> halfDayShift;
  const size_t space = text.find(' ');
  if (space != std::string_view::npos) {
    const std::string_view marker = trim(text.substr(space));
    const std::string upper = [&] {
      std::string out;
      for (const char c : marker) {
        if (c != '.') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      return out;
    }();
    if (upper == "AM") halfDayShift = 0;
    if (upper == "PM") halfDayShift = 12;
    // Anything else after the time (a zone name a locale appends) is not read.
    text = text.substr(0, space);
  }
  const std::vector<std::string_view> clock = split(text, ':');
  if (clock.size() < 2 || clock.size() > 3) return false;
  std::string_view seconds = clock.size() == 3 ? clock[2] : "0";
  if (const size_t point = seconds.find('.'); point != std::string_view::npos) {
    const std::string_view fraction = seconds.substr(point + 1).substr(0, 3);
    const std::optional<int> millis = integer(fraction);
    if (!millis || fraction.size() != 3) return false;
    fields.millis = *millis;
    seconds = seconds.substr(0, point);
  }
  const std::optional<int> hour = integer(clock[0]), minute = integer(clock[1]),
                           second = integer(seconds);
  if (!hour || !minute || !second) return false;
  fields.hour = *hour;
  fields.minute = *minute;
  fields.second = *second;
  // 12 AM is midnight and 12 PM noon.
  if (halfDayShift) fields.hour = fields.hour % 12 + *halfDayShift;
  fields.twelveHourClock = halfDayShift.has_value();
  return true;
}

// The date half of a locale form; which field is the day follows the locale's habits: the
// year first (zh, ja), the day first with "." and "-" (de, ru, nl), the month first with "/"
// and a 12-hour clock (en-US), else the day first unless that cannot be (en-GB, fr).
bool readLocaleDate(std::string_view text, Fields& fields) {
  const size_t separatorAt = text.find_first_of("/.-");
  if (separatorAt == std::string_view::npos) return false;
  const char separator = text[separatorAt];
  std::vector<std::string_view> date = split(text, separator);
  if (separator == '.' && date.size() == 4 && date[3].empty()) date.pop_back();
  if (date.size() != 3) return false;
  std::optional<int> first = integer(date[0]), second = integer(date[1]), third = integer(date[2]);
  if (!first || !second || !third) return false;
  if (date[0].size() == 4) {
    fields.year = *first, fields.month = *second, fields.day = *third;
    return true;
  }
  const bool monthFirst =
      separator == '/' && (fields.twelveHourClock || (*second > 12 && *first <= 12));
  fields.year = *third;
  fields.month = monthFirst ? *first : *second;
  fields.day = monthFirst ? *second : *first;
  return true;
}

// "2024-03-09T14:05:59.123Z", "2024-03-09T14:05:59+08:00" and the like.
bool readIso(std::string_view text, Fields& fields) {
  const size_t t = text.find('T');
  if (t == std::string_view::npos || text.size() < 10 || text[4] != '-') return false;
  if (!readLocaleDate(text.substr(0, t), fields)) return false;
  std::string_view clock = text.substr(t + 1);
  if (clock.ends_with('Z')) {
    fields.utcOffset = 0;
    clock.remove_suffix(1);
  } else if (const size_t sign = clock.find_first_of("+-"); sign != std::string_view::npos) {
    std::string zone(clock.substr(sign + 1));
    std::erase(zone, ':');
    const std::optional<int> hhmm = integer(zone);
    if (!hhmm || zone.size() != 4) return false;
    fields.utcOffset = (clock[sign] == '-' ? -1 : 1) * (*hhmm / 100 * 60 + *hhmm % 100);
    clock = clock.substr(0, sign);
  }
  return readClock(clock, fields);
}

std::optional<DateTime> toDateTime(Fields fields) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0; a field that cannot shift is out of range.
  if (__builtin_sub_overflow(fields.year, 1900, &tm.tm_year) ||
      __builtin_sub_overflow(fields.month, 1, &tm.tm_mon)) {
    return std::nullopt;
  }
  tm.tm_mday = fields.day;
  tm.tm_hour = fields.hour;
  tm.tm_min = fields.minute;
  tm.tm_sec = fields.second;
  tm.tm_isdst = -1;
  // Both read out-of-range fields as a calendar does and set the weekday only on success.
  tm.tm_wday = -1;
  std::time_t seconds = fields.utcOffset ? timegm(&tm) : std::mktime(&tm);
  if (tm.tm_wday == -1) return std::nullopt;
  if (fields.utcOffset) seconds -= static_cast<std::time_t>(*fields.utcOffset) * 60;
  if (seconds > maxEpochSeconds || seconds < -maxEpochSeconds) return std::nullopt;
  return DateTime{(static_cast<int64_t>(seconds) * 1000 + fields.millis) * 1000};
}

}  // namespace

std::optional<DateTime> parseExportDate(std::string_view text) {
  text = trim(text);
  Fields fields;
  if (readIso(text, fields)) return toDateTime(fields);
  fields = {};
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  // The clock first: whether it counts to 12 tells which date field is the month.
  if (!readClock(text.substr(space), fields) ||
      !readLocaleDate(trim(text.substr(0, space)), fields)) {
    return std::nullopt;
  }
  return toDateTime(fields);
}

}  // namespace quorix::import
