/*
 * Checks SnackBarHost, which shows a snack bar over its child. A plain message hides the action
 * button. A message with an action replaces the earlier text and shows the button. Clicking that
 * button runs the callback once and hides the bar. Each show is followed by waiting for a drawn
 * frame.
 */
#include "tessel/view/snack_bar.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/screenshot.h"

namespace tessel::view {
namespace {

TEST(SnackBarHost, ShowsTheTextOverItsContentAndRunsItsAction) {
  Gtk::Window window;
  window.set_default_size(640, 360);
  SnackBarHost host;
  Gtk::Label content("Content");
  host.add(content);
  window.add(host);
  window.show_all();
  EXPECT_FALSE(host.shown());

  host.showSnackBar("Copied");
  testing::waitUntilDrawn(window);
  EXPECT_TRUE(host.shown());
  EXPECT_EQ(host.text(), "Copied");
  EXPECT_FALSE(host.actionButton().get_visible());

  int runs = 0;
  host.showSnackBarWithAction("Update", "Version 2 is out", [&runs] { ++runs; });
  testing::waitUntilDrawn(window);
  testing::saveScreenshot(window, "snack_bar");
  EXPECT_EQ(host.text(), "Version 2 is out");
  ASSERT_TRUE(host.actionButton().get_visible());
  host.actionButton().clicked();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(host.shown());
}

}  // namespace
}  // namespace tessel::view
