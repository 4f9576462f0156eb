/*
 * Checks Btn inside a RoundDialog and on its own: a tap either closes the dialog with the button's
 * value or runs onTap instead, and each BtnType builds a certain number of images and labels and
 * prints a warning when the icon doesn't suit the type. Dialog tests start dialogWith as a Started
 * task, bring the dialog up with openDialog, click the button, then read the task's result.
 */
#include "tessel/view/btn.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/dialog_driver.h"
#include "support/screenshot.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

using testing::Started;

class BtnTest : public ::testing::Test {
 protected:
  // Dialogs need a shown parent to open over.
  BtnTest() {
    parent_.set_default_size(640, 480);
    parent_.show_all();
  }
  Gtk::Window parent_;
};

// A dialog holding `button` in its content, and no actions of its own.
Task<std::optional<int>> dialogWith(Gtk::Window* parent, Btn* button, bool barrierDismiss) {
  // The dialog has no actions of its own, so its result comes only from the button or from being
  // closed.
  RoundDialog dialog(parent, "Attachment");
  dialog.setChild(*button);
  dialog.setBarrierDismiss(barrierDismiss);
  co_return co_await dialog.run();
}

TEST_F(BtnTest, WithoutOnTapItClosesItsDialogWithItsValue) {
  struct Case {
    const char* name;
    Btn* (*make)();
    bool barrierDismiss;
    std::optional<int> closedWith;
  };
  // ok() closes with okValue in both styles; a Btn without closeValue closes with nullopt;
  // closeValue 3 closes with 3.
  const Case cases[] = {
      {"ok", [] { return Btn::ok(); }, true, okValue},
      {"red ok", [] { return Btn::ok({}, true); }, false, okValue},
      {"no value", [] { return Gtk::make_managed<Btn>(BtnArgs{.text = "Close"}); }, false,
       std::nullopt},
      {"own value",
       [] { return Gtk::make_managed<Btn>(BtnArgs{.text = "Clear", .closeValue = 3}); }, true, 3},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Btn* button = each.make();
    // The task starts at once and waits in run() until the click ends the dialog.
    Started<std::optional<int>> shown(dialogWith(&parent_, button, each.barrierDismiss));
    testing::openDialog();
    button->clicked();
    EXPECT_EQ(shown.result(), each.closedWith);
  }
}

TEST_F(BtnTest, OnTapRunsInsteadOfClosing) {
  int taps = 0;
  Btn* button = Gtk::make_managed<Btn>(BtnArgs{.text = "Copy", .onTap = [&taps] { ++taps; }});
  Started<std::optional<int>> shown(dialogWith(&parent_, button, true));
  Gtk::MessageDialog& dialog = testing::openDialog();
  // With onTap set, a click must run it once and leave the dialog open.
  button->clicked();
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(shown.done());
  dialog.close();
  // Closing without a button gives nullopt.
  EXPECT_EQ(shown.result(), std::nullopt);
}

TEST_F(BtnTest, LayoutsDrawTheirPartsAndWarnAboutIcons) {
  struct Case {
    BtnType type;
    std::optional<std::string> icon;
    size_t images;
    size_t labels;
    const char* warning;
  };
  // Warnings are compared exactly, trailing newline included; a column without an icon still gets
  // one image despite its warning.
  const Case cases[] = {
      {BtnType::row, "edit-copy-symbolic", 1, 1, ""},
      {BtnType::row, std::nullopt, 1, 1, ""},
      {BtnType::text, std::nullopt, 0, 1, ""},
      {BtnType::text, "edit-copy-symbolic", 0, 1,
       "[icon] should be null if [type] == [BtnType.text]. The icon will be ignored.\n"},
      {BtnType::icon, "edit-copy-symbolic", 1, 0, ""},
      {BtnType::icon, std::nullopt, 1, 0, "[icon] can't be null if [type] == [BtnType.icon].\n"},
      {BtnType::column, std::nullopt, 1, 1,
       "[icon] can't be null if [type] == [BtnType.column].\n"},
      {BtnType::elevated, std::nullopt, 0, 1, ""},
      {BtnType::elevated, "edit-copy-symbolic", 1, 1, ""},
  };
  Gtk::Box shelf(Gtk::ORIENTATION_HORIZONTAL, 12);
  shelf.set_border_width(12);
  shelf.set_valign(Gtk::ALIGN_CENTER);
  for (const Case& each : cases) {
    ::testing::internal::CaptureStdout();
    auto* button =
        Gtk::make_managed<Btn>(BtnArgs{.text = "Copy", .icon = each.icon, .type = each.type});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), each.warning);
    EXPECT_EQ(testing::findAll<Gtk::Image>(*button).size(), each.images);
    EXPECT_EQ(testing::findAll<Gtk::Label>(*button).size(), each.labels);
    // Every layout goes on one shelf so one screenshot shows them all side by side.
    shelf.pack_start(*button, Gtk::PACK_SHRINK);
  }
  parent_.add(shelf);
  parent_.show_all();
  testing::waitUntilDrawn(parent_);
  testing::saveScreenshot(parent_, "btn_layouts");
}

}  // namespace
}  // namespace tessel::view
