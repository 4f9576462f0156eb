/*
 * Formats times as text: relative ages through the current localized wording, and absolute times
 * as local date and time.
 */
#include "tessel/utils/time_text.h"

#include <cstdio>
#include <ctime>

#include "tessel/l10n/lib_l10n.h"

namespace tessel {

std::string toAgoStr(std::chrono::microseconds age) {
  using namespace std::chrono;
  const auto& lib = l10n::LibL10n::current();
  const microseconds span = abs(age);
  // Checks run from the largest unit down; e.g. 90 minutes has no whole day, so it gives one hour,
  // and 45 seconds gives 45 seconds.
  if (const auto days = duration_cast<duration<int64_t, std::ratio<86400>>>(span); days.count())
    return lib.day(days.count());
  if (const auto hours = duration_cast<std::chrono::hours>(span); hours.count())
    return lib.hour(hours.count());
  // Spans from one minute to under an hour fall through to whole minutes, rounded down.
  if (span < minutes(1)) return lib.second(duration_cast<seconds>(span).count());
  return lib.minute(duration_cast<minutes>(span).count());
}

// e.g. -1 microsecond gives (-1 - 999999) / 1000000 = -1, the second before the epoch, not 0.
std::string ymdhms(int64_t micros) {
  // Floor division, so times before 1970 fall in the right second.
  const std::time_t seconds = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
  std::tm local{};
  // localtime_r fills `local` instead of a shared buffer.
  localtime_r(&seconds, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace tessel
