/*
 * Holds the recent log in two process-wide forms: plain text lines for the clipboard, and styled
 * rows published through a VNode for display. addLog appends to both and trims each to its cap,
 * clear empties both, and copy joins the text lines.
 */
#include "tessel/log/debug_provider.h"

#include <ctime>

#include "tessel/platform/clipboard.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/strings.h"

namespace tessel {

const Argb Argb::cyan{0xff, 0x00, 0xbc, 0xd4};
const Argb Argb::yellow{0xff, 0xff, 0xeb, 0x3b};
const Argb Argb::blue{0xff, 0x21, 0x96, 0xf3};
const Argb Argb::white{0xff, 0xff, 0xff, 0xff};
const Argb Argb::error{0xff, 187, 45, 111};

namespace {

constexpr double spacerHeight = 13;

// Kept apart from rows() because the text form holds one line per record, while a record can take
// two or three rows.
std::deque<std::string>& mutableLines() {
  static std::deque<std::string> instance;
  return instance;
}

std::string hoursAndMinutes(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  // "HH:MM" plus the terminator needs six of these eight bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

}  // namespace

// Matched by level name; any other name gets blue.
Argb DebugProvider::levelColor(const log::Level& level) {
  if (level.name == "INFO") return Argb::cyan;
  if (level.name == "WARNING") return Argb::yellow;
  if (level.name == "ERROR") return Argb::error;
  return Argb::blue;
}

void DebugProvider::addLog(const log::Record& record) {
  const Argb color = levelColor(record.level);
  const std::string head = "[" + hoursAndMinutes(record.time) + "][" + record.loggerName + "]";
  const std::string level = "[" + std::string(record.level.name) + "]";
  std::string body = "\n" + record.message;
  if (record.error) body += ": " + *record.error;

  auto& lines = mutableLines();
  lines.push_back(head + level + body);
  while (lines.size() > maxLines) lines.pop_front();

  // The rows are copied, extended and stored back with setValue, one replacement per record.
  auto updated = rows().value();
  updated.emplace_back(LogTextRow{{{head + level, color}, {body, Argb::white}}});
  if (record.stackTrace) updated.emplace_back(LogTraceRow{*record.stackTrace});
  updated.emplace_back(LogSpacerRow{spacerHeight});
  // The oldest rows go first: with 99 rows and three added, the first two are erased to keep 100.
  if (updated.size() > maxRows) {
    updated.erase(updated.begin(), updated.begin() + static_cast<long>(updated.size() - maxRows));
  }
  rows().setValue(std::move(updated));
}

void DebugProvider::clear() {
  mutableLines().clear();
  rows().setValue({});
}

Task<void> DebugProvider::copy() {
  co_await platform::Ports::get<platform::Clipboard>().setText(join(lines(), "\n"));
}

const std::deque<std::string>& DebugProvider::lines() { return mutableLines(); }

VNode<std::vector<DebugRow>>& DebugProvider::rows() {
  static VNode<std::vector<DebugRow>> instance({});
  return instance;
}

}  // namespace tessel
