/*
 * Tests the debug page. The fixture registers a clipboard, seeds the log with an info record and a
 * warning that has a trace, and shows the page in a window. Each test then drives one of the
 * page's buttons: back, copy or clear. The clear test checks that dismissing the confirmation
 * keeps the log, and that OK empties it.
 */
#include "tessel/view/debug_page.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/dialog_driver.h"
#include "support/screenshot.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/debug_provider.h"
#include "tessel/platform/clipboard.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/pfs.h"
#include "tessel/platform/ports.h"

namespace tessel::view {
namespace {

class DebugPageTest : public ::testing::Test {
 protected:
  // The back callback only counts calls, so the back test can check it fired exactly once.
  DebugPageTest() : page_([this] { ++backs_; }) {
    // Copy needs a clipboard port; the destructor removes it again, so a later test does not find
    // it registered.
    platform::gtk::registerClipboard();
    DebugProvider::clear();
    DebugProvider::addLog(
        {log::Level::info, "App", "Started", {}, {}, std::chrono::system_clock::now()});
    DebugProvider::addLog({log::Level::warning, "Backup", "sync failed", "Invalid URL",
                           "#0  sync()\n#1  main", std::chrono::system_clock::now()});
    window_.set_default_size(720, 480);
    window_.add(page_);
    window_.show_all();
    testing::waitUntilDrawn(window_);
  }
  ~DebugPageTest() override { platform::Ports::remove<platform::Clipboard>(); }

  // Counts labels anywhere under the page, so the clear test can compare before and after.
  size_t labelCount() { return testing::findAll<Gtk::Label>(page_).size(); }

  Gtk::Window window_;
  int backs_ = 0;
  DebugPage page_;
};

TEST_F(DebugPageTest, ShowsTheLogUnderItsBarAndGoesBack) {
  testing::saveScreenshot(window_, "debug_page");
  EXPECT_EQ(page_.bar().title(), l10n::LibL10n::current().log());
  page_.bar().backButton().clicked();
  EXPECT_EQ(backs_, 1);
}

TEST_F(DebugPageTest, CopyPutsEveryLineOnTheClipboard) {
  page_.copyButton().clicked();
  // The expected text is the provider's two lines joined by one newline, with none after the last.
  const std::string expected = DebugProvider::lines()[0] + "\n" + DebugProvider::lines()[1];
  // Pasting is asynchronous, so runUntil drives it until the clipboard text comes back.
  EXPECT_EQ(runUntil(platform::Pfs::paste()), expected);
}

TEST_F(DebugPageTest, ClearAsksFirstAndOnlyOkClears) {
  const size_t shown = labelCount();
  page_.clearButton().clicked();
  Gtk::MessageDialog& dismissed = testing::openDialog();
  EXPECT_EQ(dismissed.property_text().get_value(), "Clear logs?");
  // The question offers only one action button; closing the dialog some other way must clear
  // nothing.
  EXPECT_EQ(testing::findAll<Gtk::Button>(*dismissed.get_action_area()).size(), 1u);
  testing::waitUntilDrawn(dismissed);
  testing::saveScreenshot(dismissed, "debug_page_clear_question");
  dismissed.close();
  testing::waitUntilDialogsClosed();
  testing::waitUntilDrawn(window_);
  EXPECT_EQ(DebugProvider::lines().size(), 2u);
  EXPECT_EQ(labelCount(), shown);

  page_.clearButton().clicked();
  testing::buttonLabelled(testing::openDialog(), l10n::LibL10n::current().ok()).clicked();
  testing::waitUntilDialogsClosed();
  testing::waitUntilDrawn(window_);
  EXPECT_TRUE(DebugProvider::lines().empty());
  // Clearing removes the three labels the two records drew, the warning's trace having its own
  // label.
  EXPECT_EQ(labelCount(), shown - 3);
}

}  // namespace
}  // namespace tessel::view
