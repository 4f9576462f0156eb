/*
 * Checks that a count-down button shows the seconds left and ignores clicks until the count ends,
 * then shows its real label in red text and runs its action once per click.
 */
#include "tessel/view/count_down_btn.h"

#include <gtest/gtest.h>

#include "support/wait_until.h"

namespace tessel::view {
namespace {

TEST(CountDownBtn, OnlyRunsOnceTheCountIsDown) {
  int runs = 0;
  CountDownBtn button(
      "Delete all", [&runs] { ++runs; }, 1);
  EXPECT_EQ(button.get_label(), "1 s");
  button.clicked();
  EXPECT_EQ(runs, 0);

  testing::waitUntil([&button] { return button.ready(); });
  EXPECT_EQ(button.get_label(), "Delete all");
  EXPECT_TRUE(button.get_style_context()->has_class("red-text"));
  button.clicked();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tessel::view
