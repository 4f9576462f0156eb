/*
 * Tests a list whose rows all share one height. It builds only enough rows to fill the window and
 * rebinds them to new indexes as the offset moves. Each test runs twice, laying rows out from the
 * top and from the bottom. rowStart measures positions from whichever edge the list starts at, so
 * the same numbers hold in both directions.
 */
#include "tessel/view/fixed_height_list.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "support/screenshot.h"
#include "support/wait_until.h"

namespace tessel::view {
namespace {

using namespace std::chrono_literals;

// Every row is this many pixels tall.
constexpr int rowHeight = 40;
// Padding before the first row and after the last; maxOffset below counts it twice.
constexpr int inset = 5;

// A list of labels "Item <index>" in a window of its own.
class FixedHeightListTest : public ::testing::TestWithParam<bool> {
 protected:
  // Configured with row height, inset and the direction flag; the first lambda makes an empty
  // label per row, and the second writes "Item <index>" into a row whenever it is bound.
  FixedHeightListTest()
      : list_(
            {rowHeight, inset, GetParam()}, [] { return Gtk::make_managed<Gtk::Label>(); },
            [](Gtk::Widget& row, size_t index) {
              static_cast<Gtk::Label&>(row).set_text("Item " + std::to_string(index));
            }) {
    window_.set_default_size(200, 200);
    window_.add(list_);
    window_.show_all();
  }

  // Waits for a draw, then a little longer, so layout and rebinding have finished before positions
  // are read.
  void settle() {
    testing::waitUntilDrawn(window_);
    testing::runFor(20ms);
  }
  // Where the row of `index` starts, measured from the list's start edge.
  int rowStart(size_t index) {
    Gtk::Widget* row = list_.rowFor(index);
    if (!row) throw Error("row " + std::to_string(index) + " is not in view");
    int x = 0;
    int y = 0;
    row->translate_coordinates(list_, 0, 0, x, y);
    // GTK's y counts from the top, so from the bottom the start is the gap below the row: list
    // height - y - rowHeight.
    return GetParam() ? list_.get_allocated_height() - y - rowHeight : y;
  }

  Gtk::Window window_;
  FixedHeightList list_;
};

TEST_P(FixedHeightListTest, PlacesRowsFromTheStartEdgeAndRebindsThemAsTheViewMoves) {
  list_.setCount(100);
  settle();
  EXPECT_EQ(rowStart(0), inset);
  EXPECT_EQ(rowStart(1), inset + rowHeight);
  const size_t built = list_.builtRows();
  // A 200 px window over 40 px rows shows 5 rows; up to 2 more allow for partly visible rows at
  // either edge.
  EXPECT_LE(built, 200 / rowHeight + 2u);

  // Row n starts at inset + n * rowHeight, so offset 50 * 40 + 5 = 2005 puts row 50 exactly on the
  // start edge.
  list_.jumpTo(50 * rowHeight + inset);
  settle();
  EXPECT_EQ(rowStart(50), 0);
  EXPECT_EQ(static_cast<Gtk::Label*>(list_.rowFor(50))->get_text(), "Item 50");
  EXPECT_EQ(list_.indexOf(*list_.rowFor(50)), 50u);
  EXPECT_FALSE(list_.rowFor(0)) << "rows out of view are reused";
  EXPECT_EQ(list_.builtRows(), built);

  // A far jump clamps to maxOffset: content of 100 * 40 + 2 * 5 = 4010 px less the viewport
  // height.
  list_.jumpTo(1e9);
  EXPECT_EQ(list_.offset(), list_.maxOffset());
  EXPECT_EQ(list_.maxOffset(), 100 * rowHeight + 2 * inset - list_.viewportHeight());
}

TEST_P(FixedHeightListTest, KeepsItsOffsetWhenTheCountOrTheWindowChanges) {
  list_.setCount(100);
  settle();
  list_.jumpTo(300);
  // Growing the count keeps offset 300, since that offset is still within range.
  list_.setCount(120);
  EXPECT_EQ(list_.offset(), 300);
  window_.resize(200, 260);
  testing::waitUntil([this] { return list_.viewportHeight() == 260; });
  settle();
  EXPECT_EQ(list_.offset(), 300);
  // At offset 300, row 8 starts at 5 + 8 * 40 - 300 = 25 from the edge.
  EXPECT_EQ(rowStart(8), inset + 8 * rowHeight - 300);

  // Fewer items than fit: every row in view, the offset back at the start.
  list_.setCount(2);
  // Two rows take 2 * 40 + 2 * 5 = 90 px, less than the 260 px viewport, so the offset clamps to
  // 0.
  settle();
  EXPECT_EQ(list_.offset(), 0);
  EXPECT_EQ(rowStart(1), inset + rowHeight);
  EXPECT_FALSE(list_.rowFor(2));
}

// Bool runs false then true; the lambda gives each run a readable name.
INSTANTIATE_TEST_SUITE_P(BothDirections, FixedHeightListTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FromBottom" : "FromTop"; });

}  // namespace
}  // namespace tessel::view
