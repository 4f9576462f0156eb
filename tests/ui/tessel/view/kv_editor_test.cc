/*
 * Tests the key-value editor page, opened through the navigator's kvEditor route with two entries.
 * Adding and editing go through message dialogs holding a key entry and a value text view, which
 * answer() fills in and closes. Changes stay on the page until save returns the map as the route's
 * result; cancel or back yields nullopt.
 */
#include "tessel/view/kv_editor.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "support/dialog_driver.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/l10n/lib_l10n.h"

namespace tessel::view {
namespace {

using testing::Started;

// Shorthand for the current localized strings, which name dialog titles and buttons.
const l10n::LibLocalizations& lib() { return l10n::LibL10n::current(); }

class KvEditorTest : public ::testing::Test {
 protected:
  KvEditorTest() : navigator_([](Navigator&) { return Gtk::make_managed<Gtk::Box>(); }) {
    addRoute<KvEditorArgs, KvMap>(navigator_, kvEditorRoute,
                                  [](Navigator& nav, const KvEditorArgs& args) {
                                    return Gtk::make_managed<KvEditor>(nav, args);
                                  });
    window_.set_default_size(640, 480);
    window_.add(navigator_);
    window_.show_all();
    // Starts the route with keys "0" and "1"; closed_ holds its pending result.
    closed_.emplace(go(&navigator_, kvEditorRoute, {{{"0", "likes tea"}, {"1", "lives in Oslo"}}}));
    editor_ = dynamic_cast<KvEditor*>(navigator_.get_visible_child());
  }

  // Fills the add or edit dialog titled `title` and answers it with `action`.
  static void answer(const std::string& title, const std::string& key, const std::string& value,
                     const std::string& action) {
    // The first entry takes the key and the first text view takes the value.
    Gtk::MessageDialog& dialog = testing::openDialogTitled(title);
    testing::findAll<Gtk::Entry>(dialog).at(0)->set_text(key);
    testing::findAll<Gtk::TextView>(dialog).at(0)->get_buffer()->set_text(value);
    testing::buttonLabelled(dialog, action).clicked();
  }
  // Polls shownKeys until it equals keys in the same order.
  void waitForRows(std::vector<std::string> keys) {
    testing::waitUntil([this, &keys] { return editor_->shownKeys() == keys; });
  }

  Navigator navigator_;
  Gtk::Window window_;
  std::optional<Started<std::optional<KvMap>>> closed_;
  KvEditor* editor_ = nullptr;
};

TEST_F(KvEditorTest, AddEditDeleteThenSaveReturnsTheMap) {
  ASSERT_NE(editor_, nullptr);
  EXPECT_EQ(editor_->bar().title(), lib().edit());

  editor_->addButton().clicked();
  answer(lib().add(), "2", "drinks coffee", lib().ok());
  waitForRows({"0", "1", "2"});

  // Adding a key that is there replaces its value where it stands.
  editor_->addButton().clicked();
  // Key "0" already exists: its value changes and the order stays 0, 1, 2.
  answer(lib().add(), "0", "likes green tea", lib().ok());
  testing::waitUntilDialogsClosed();
  // The order does not change, so there is nothing to poll; two row delays give any change time to
  // appear.
  testing::runFor(KvEditor::rowDelay * 2);
  EXPECT_EQ(editor_->shownKeys(), (std::vector<std::string>{"0", "1", "2"}));

  // An edited entry moves to the end under its new key.
  editor_->editButton("1").clicked();
  // The edit dialog opens filled with the row's current key and value.
  Gtk::MessageDialog& edit = testing::openDialogTitled(lib().edit());
  EXPECT_EQ(testing::findAll<Gtk::Entry>(edit).at(0)->get_text(), "1");
  EXPECT_EQ(testing::findAll<Gtk::TextView>(edit).at(0)->get_buffer()->get_text(), "lives in Oslo");
  testing::waitUntilDrawn(edit);
  testing::saveScreenshot(edit, "kv_editor_edit_dialog");
  // Renaming "1" to "home" removes "1" and appends "home", giving 0, 2, home.
  answer(lib().edit(), "home", "lives in Bergen", lib().ok());
  waitForRows({"0", "2", "home"});

  editor_->deleteButton("2").clicked();
  // A delete shows in shownKeys at once, with no question and no wait.
  EXPECT_EQ(editor_->shownKeys(), (std::vector<std::string>{"0", "home"}));
  // The picture is taken once the rows have settled.
  testing::runFor(std::chrono::milliseconds(400));
  testing::saveScreenshot(window_, "kv_editor");

  editor_->saveButton().clicked();
  // Save returns the final map: the replaced value of "0" and the renamed "home" entry.
  EXPECT_EQ(closed_->result(), (KvMap{{"0", "likes green tea"}, {"home", "lives in Bergen"}}));
}

TEST_F(KvEditorTest, AnEmptyFieldFailsAndChangesNothing) {
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    bool edit;
  };
  // Two adds with an empty value or an empty key, and an edit of "1" to an empty value.
  const Case cases[] = {
      {"add without value", "2", "", false},
      {"add without key", "", "x", false},
      {"edit to empty value", "1", "", true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    (each.edit ? editor_->editButton("1") : editor_->addButton()).clicked();
    // Every case answers OK with one field left empty.
    answer(each.edit ? lib().edit() : lib().add(), each.key, each.value, lib().ok());
    // An empty field brings a fail dialog whose detail reads the localized empty text.
    Gtk::MessageDialog& failure = testing::openDialogTitled(lib().fail());
    EXPECT_EQ(failure.property_secondary_text().get_value(), lib().empty());
    failure.close();
    testing::waitUntilDialogsClosed();
    // Waits so that any wrong change to the rows would have time to show before the data is
    // compared.
    testing::runFor(KvEditor::rowDelay * 2);
    EXPECT_EQ(editor_->data(), (KvMap{{"0", "likes tea"}, {"1", "lives in Oslo"}}));
  }
}

TEST_F(KvEditorTest, CancelOrLeavingDiscardsTheChanges) {
  editor_->addButton().clicked();
  // Cancel on the add dialog adds nothing, so the data keeps its two entries.
  answer(lib().add(), "2", "drinks coffee", lib().cancel());
  testing::waitUntilDialogsClosed();
  EXPECT_EQ(editor_->data().size(), 2u);
  editor_->deleteButton("0").clicked();
  // Back discards the pending delete as well: the route yields nullopt, not a map.
  editor_->bar().backButton().clicked();
  EXPECT_EQ(closed_->result(), std::nullopt);
}

}  // namespace
}  // namespace tessel::view
