/*
 * Checks showRoundDialog, which completes with the index of the chosen action or nothing, and
 * showPickSingleDialog, which completes with a picked list index or nothing. Each test starts the
 * dialog task under Started, finds the open message dialog through the dialog driver, answers it
 * by button, list row or close, and checks the result. The fixture's parent window is shown first,
 * because each dialog must be modal and transient for it.
 */
#include "tessel/view/round_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm/listbox.h>

#include "support/dialog_driver.h"
#include "support/screenshot.h"
#include "tessel/l10n/lib_l10n.h"

namespace tessel::view {
namespace {

using testing::Started;

class RoundDialogTest : public ::testing::Test {
 protected:
  RoundDialogTest() {
    parent_.set_default_size(640, 480);
    parent_.show_all();
  }
  Gtk::Window parent_;
};

// Actions are numbered in order, so Cancel is 0 and OK is 1.
Task<std::optional<int>> question(Gtk::Window* parent) {
  return showRoundDialog(parent, "Clear logs?", "Everything goes.",
                         {{"Cancel"}, {"OK", ActionStyle::destructive}});
}

TEST_F(RoundDialogTest, CompletesWithTheChosenActionOrNothingWhenDismissed) {
  struct Case {
    const char* name;
    void (*answer)(Gtk::MessageDialog&);
    std::optional<int> expected;
  };
  // Clicking OK gives 1, clicking Cancel gives 0, and closing the window gives nothing.
  const Case cases[] = {
      {"ok", [](Gtk::MessageDialog& d) { testing::buttonLabelled(d, "OK").clicked(); }, 1},
      {"cancel", [](Gtk::MessageDialog& d) { testing::buttonLabelled(d, "Cancel").clicked(); }, 0},
      {"closed", [](Gtk::MessageDialog& d) { d.close(); }, std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Started<std::optional<int>> shown(question(&parent_));
    Gtk::MessageDialog& dialog = testing::openDialog();
    EXPECT_TRUE(dialog.get_modal());
    EXPECT_EQ(dialog.get_transient_for(), &parent_);
    each.answer(dialog);
    EXPECT_EQ(shown.result(), each.expected);
  }
}

TEST_F(RoundDialogTest, WithoutBarrierDismissOnlyAnActionOrTheParentClosingEndsIt) {
  {
    // The trailing false turns off barrier dismiss, so closing the dialog must not end it.
    Started<std::optional<int>> shown(
        showRoundDialog(&parent_, "Update", "", {{"Download"}}, false));
    Gtk::MessageDialog& dialog = testing::openDialog();
    dialog.close();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(shown.done());
    EXPECT_EQ(&testing::openDialog(), &dialog);
    testing::buttonLabelled(dialog, "Download").clicked();
    EXPECT_EQ(shown.result(), 0);
  }
  Started<std::optional<int>> shown(showRoundDialog(&parent_, "Update", "", {{"Download"}}, false));
  testing::openDialog();
  // Modal, it keeps the parent's close button from working: the parent goes as the app
  // quits.
  parent_.hide();
  EXPECT_EQ(shown.result(), std::nullopt);
}

TEST_F(RoundDialogTest, PickSingleClosesOnAnyItemTheMarkedOneChangingNothing) {
  struct Case {
    int item;
    std::optional<size_t> picked;
  };
  // Item 2 differs from the marked item 0 and is returned as 2; activating the marked item 0 gives
  // nothing.
  for (const Case& c : {Case{2, 2u}, Case{0, std::nullopt}}) {
    SCOPED_TRACE(c.item);
    Started<std::optional<size_t>> picked(
        showPickSingleDialog(&parent_, "Language", {"English", "Deutsch", "日本語"}, 0));
    Gtk::MessageDialog& dialog = testing::openDialog();
    testing::waitUntilDrawn(dialog);
    // Only the first case saves a screenshot.
    if (c.item == 0) testing::saveScreenshot(dialog, "pick_single_dialog");
    testing::findAll<Gtk::ListBox>(dialog).at(0)->get_row_at_index(c.item)->activate();
    EXPECT_EQ(picked.result(), c.picked);
    // Waiting for the dialog to close keeps the next case's openDialog from finding this one.
    testing::waitUntilDialogsClosed();
  }
}

TEST_F(RoundDialogTest, PickSingleCancelledOrClosedGivesNothing) {
  // Here no item is marked, and both the localized Cancel button and a plain close must give
  // nothing.
  for (bool viaCancel : {true, false}) {
    Started<std::optional<size_t>> picked(
        showPickSingleDialog(&parent_, "Language", {"English", "Deutsch"}, std::nullopt));
    Gtk::MessageDialog& dialog = testing::openDialog();
    if (viaCancel) {
      testing::buttonLabelled(dialog, l10n::LibL10n::current().cancel()).clicked();
    } else {
      dialog.close();
    }
    EXPECT_EQ(picked.result(), std::nullopt);
  }
}

}  // namespace
}  // namespace tessel::view
