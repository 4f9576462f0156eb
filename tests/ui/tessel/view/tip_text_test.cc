/*
 * Checks TipText, a label with a help button. Clicking the button opens a note whose title is the
 * localized "note" string and whose secondary text is the tip. The note closes through its
 * localized OK button, and the final wait keeps it out of later tests.
 */
#include "tessel/view/tip_text.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "support/dialog_driver.h"
#include "tessel/l10n/lib_l10n.h"

namespace tessel::view {
namespace {

TEST(TipText, TheHelpIconShowsTheTipInANote) {
  Gtk::Window window;
  TipText text("Tools", "The model may call them after you agree.");
  window.add(text);
  window.show_all();
  text.helpButton().clicked();
  Gtk::MessageDialog& note = testing::openDialog();
  EXPECT_EQ(note.property_text().get_value(), l10n::LibL10n::current().note());
  EXPECT_EQ(note.property_secondary_text().get_value(), "The model may call them after you agree.");
  testing::buttonLabelled(note, l10n::LibL10n::current().ok()).clicked();
  testing::waitUntilDialogsClosed();
}

}  // namespace
}  // namespace tessel::view
