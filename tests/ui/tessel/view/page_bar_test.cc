#include "tessel/view/page_bar.h"

#include <gtest/gtest.h>
#include <handy.h>

namespace tessel::view {
namespace {

bool showsWindowButtons(PageBar& bar) {
  return hdy_header_bar_get_show_close_button(HDY_HEADER_BAR(bar.widget().gobj()));
}

TEST(PageBarTest, OnlyABarAtTheWindowsTopCarriesTheWindowButtons) {
  // The system's title bar is hidden from here on in this process.
  CustomAppBar::updateTitlebarHeight();
  PageBar top("Top", [] {});
  PageBar inside(
      "Inside", [] {}, CustomAppBar::Place::insidePage);
  EXPECT_TRUE(showsWindowButtons(top));
  EXPECT_FALSE(showsWindowButtons(inside));
}

}  // namespace
}  // namespace tessel::view
