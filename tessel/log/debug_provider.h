#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/log/logger.h"
#include "tessel/node/v_node.h"

namespace tessel {

struct Argb {
  uint8_t a, r, g, b;
  friend bool operator==(const Argb&, const Argb&) = default;

  static const Argb cyan, yellow, blue, white, error;
};

struct ColoredText {
  std::string text;
  Argb color;
  friend bool operator==(const ColoredText&, const ColoredText&) = default;
};

// One record's first row: head and level in the level's colour, the body in white.
struct LogTextRow {
  std::vector<ColoredText> spans;
};
// A record's stack trace, in white and scrollable sideways.
struct LogTraceRow {
  std::string text;
};
// The gap after each record.
struct LogSpacerRow {
  double height;
};
using DebugRow = std::variant<LogTextRow, LogTraceRow, LogSpacerRow>;

// The short in-memory log the user reads, copies and clears on the log page.
class DebugProvider {
 public:
  static constexpr size_t maxLines = 100;
  static constexpr size_t maxRows = 100;

  static void addLog(const log::Record& record);
  static void clear();
  // Puts every line, joined by line breaks, on the clipboard.
  static Task<void> copy();

  static const std::deque<std::string>& lines();
  static VNode<std::vector<DebugRow>>& rows();

  static Argb levelColor(const log::Level& level);
};

}  // namespace tessel
