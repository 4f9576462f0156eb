/*
 * Exercises DebugProvider, which holds process-wide state: addLog turns each Record into one plain
 * text line and into a run of coloured display rows. Both lists are capped, the rows node notifies
 * its listeners on every add, and copy joins the lines into the clipboard port. The fixture clears
 * that shared state before each test, and a fake clipboard is provided and removed around the copy
 * test.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "support/fake_ports.h"
#include "tessel/async/run_until.h"
#include "tessel/log/debug_provider.h"
#include "tessel/platform/ports.h"

namespace tessel {
namespace {

using log::Level;
using log::Record;

// Builds today's local time at hour:minute with zero seconds, so every record formats as "[09:05]"
// whatever the time zone the tests run in.
std::chrono::system_clock::time_point todayAt(int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Every record comes from logger "App" at 09:05, so only the level, message, error and trace vary
// between tests.
Record record(const Level& level, std::string message, std::optional<std::string> error = {},
              std::optional<std::string> trace = {}) {
  return {level, "App", std::move(message), std::move(error), std::move(trace), todayAt(9, 5)};
}

class DebugProviderTest : public ::testing::Test {
 protected:
  // DebugProvider is static, so records from an earlier test would shift every count and index
  // below.
  void SetUp() override { DebugProvider::clear(); }
};

TEST_F(DebugProviderTest, LinesAndRowsHaveTheirForms) {
  DebugProvider::addLog(record(Level::warning, "M", "E", "#0 frame"));
  DebugProvider::addLog(record(Level::info, "plain"));

  ASSERT_EQ(DebugProvider::lines().size(), 2u);
  EXPECT_EQ(DebugProvider::lines()[0], "[09:05][App][WARNING]\nM: E");
  EXPECT_EQ(DebugProvider::lines()[1], "[09:05][App][INFO]\nplain");

  const auto& rows = DebugProvider::rows().value();
  // The warning has a trace and gives three rows; the info record has none and gives two, so 3 + 2
  // = 5.
  ASSERT_EQ(rows.size(), 5u) << "text, trace and spacer; then text and spacer";
  const auto& first = std::get<LogTextRow>(rows[0]);
  ASSERT_EQ(first.spans.size(), 2u);
  EXPECT_EQ(first.spans[0], (ColoredText{"[09:05][App][WARNING]", Argb::yellow}));
  EXPECT_EQ(first.spans[1], (ColoredText{"\nM: E", Argb::white}));
  EXPECT_EQ(std::get<LogTraceRow>(rows[1]).text, "#0 frame");
  EXPECT_EQ(std::get<LogSpacerRow>(rows[2]).height, 13);
  EXPECT_EQ(std::get<LogTextRow>(rows[3]).spans[0].color, Argb::cyan);
}

TEST_F(DebugProviderTest, LevelColours) {
  const struct {
    Level level;
    Argb color;
  } cases[] = {{Level::info, Argb::cyan},
               {Level::warning, Argb::yellow},
               {{"ERROR", 1000}, {255, 187, 45, 111}},
               {Level::severe, Argb::blue},
               {Level::fine, Argb::blue}};
  for (const auto& c : cases) EXPECT_EQ(DebugProvider::levelColor(c.level), c.color) << c.level.name;
}

// After 150 records, lines keep the last 100 (records 50 to 149). Each untraced record takes two
// rows, so the 100 kept rows cover only records 100 to 149. The listener must fire once per
// addLog.
TEST_F(DebugProviderTest, KeepsTheLastHundredLinesAndRows) {
  int notified = 0;
  const auto listener = RNode::listener([&] { ++notified; });
  DebugProvider::rows().addListener(listener);
  for (int i = 0; i < 150; ++i) DebugProvider::addLog(record(Level::info, std::to_string(i)));
  DebugProvider::rows().removeListener(listener);

  EXPECT_EQ(notified, 150);
  ASSERT_EQ(DebugProvider::lines().size(), 100u);
  EXPECT_EQ(DebugProvider::lines().front(), "[09:05][App][INFO]\n50");
  EXPECT_EQ(DebugProvider::lines().back(), "[09:05][App][INFO]\n149");
  const auto& rows = DebugProvider::rows().value();
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(std::get<LogTextRow>(rows.front()).spans[1].text, "\n100") << "the last 50 records";
}

TEST_F(DebugProviderTest, ClearEmptiesAndCopyJoinsLines) {
  auto clipboard = std::make_shared<testing::FakeClipboard>();
  platform::Ports::provide<platform::Clipboard>(clipboard);

  // Copying with no lines still writes to the clipboard, and what it writes is the empty string.
  runUntil(DebugProvider::copy());
  DebugProvider::addLog(record(Level::info, "a"));
  DebugProvider::addLog(record(Level::info, "b"));
  runUntil(DebugProvider::copy());
  DebugProvider::clear();

  EXPECT_EQ(clipboard->texts,
            (std::vector<std::string>{"", "[09:05][App][INFO]\na\n[09:05][App][INFO]\nb"}));
  EXPECT_TRUE(DebugProvider::lines().empty());
  EXPECT_TRUE(DebugProvider::rows().value().empty());
  // Ports are global, so the fake clipboard is removed to keep it out of later tests.
  platform::Ports::remove<platform::Clipboard>();
}

}  // namespace
}  // namespace tessel
