/*
 * Exercises each HomeUiPort call against a real GTK window and checks the value that call resolves
 * with. Every test starts the asynchronous call through Started and finds the modal dialog it
 * opens with openDialog or openDialogTitled. It then answers the dialog by clicking a labelled
 * button, closing it, activating a field, cancelling a token or hiding the parent window, and
 * compares the result. The fixture owns the window, its snack bar host and a route log, and builds
 * the port from all three. While a port lives, home().ui points at it.
 */
#include "quorix_app/view/home/home_ui_port.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/textview.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/screenshot.h"
#include "tessel/async/cancellable.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::testing::buttonLabelled;
using tessel::testing::findAll;
using tessel::testing::openDialog;
using tessel::testing::openDialogTitled;
using tessel::testing::Started;

// The library's active localizations, so the OK and Cancel labels are looked up in whatever
// language is current rather than written into the tests.
const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

class HomeUiPortTest : public ::testing::Test {
 protected:
  // Members are declared window_, snackBars_, routes_, port_, so the port is built after
  // everything it refers to and destroyed before them; the lambda appends each route the port
  // opens to routes_.
  HomeUiPortTest()
      : port_(window_, snackBars_, [this](const std::string& r) { routes_.push_back(r); }) {
    window_.set_default_size(800, 560);
    window_.add(snackBars_);
    // The window is on screen from the start, because two tests end a dialog by hiding it and the
    // snack bar test waits for it to be drawn.
    window_.show_all();
  }

  Gtk::Window window_;
  tessel::view::SnackBarHost snackBars_;
  std::vector<std::string> routes_;
  HomeUiPort port_;
};

TEST_F(HomeUiPortTest, ServesAsTheHomePortWhileItLives) {
  EXPECT_EQ(home::home().ui, &port_);
  {
    Gtk::Window other;
    tessel::view::SnackBarHost otherBars;
    // No route callback is given, which is enough here because this port never opens a route.
    HomeUiPort inner(other, otherBars, nullptr);
    EXPECT_EQ(home::home().ui, &inner);
  }
  // When the inner port goes, home().ui becomes nullptr rather than going back to port_, so the
  // fixture's port is not registered after the block.
  EXPECT_EQ(home::home().ui, nullptr);
}

TEST_F(HomeUiPortTest, ConfirmIsTrueOnlyForOk) {
  // Round true clicks OK and expects true; round false closes the dialog without any button and
  // expects false.
  for (bool answerOk : {true, false}) {
    Started<bool> confirmed(port_.confirm("Delete?", "#3", true));
    Gtk::MessageDialog& dialog = openDialog();
    if (answerOk) {
      buttonLabelled(dialog, lib().ok()).clicked();
    } else {
      dialog.close();
    }
    EXPECT_EQ(confirmed.result(), answerOk);
  }
}

TEST_F(HomeUiPortTest, AskGivesTheIndexOfTheChosenAction) {
  Started<std::optional<size_t>> asked(port_.ask("Delete", "Chat one", {"Remember 30s", "OK"}));
  Gtk::MessageDialog& dialog = openDialog();
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "ask_dialog");
  // Actions are numbered in the order given, so the first one, "Remember 30s", resolves to index
  // 0.
  buttonLabelled(dialog, "Remember 30s").clicked();
  EXPECT_EQ(asked.result(), 0u);
}

// A request whose details hold what a careless view would turn into links or markup.
tools::PermissionRequest httpRequest() {
  // The address holds angle brackets, asterisks, ampersands and a full URL, so any markup parsing
  // or link detection would change the text that the label comparison expects verbatim.
  const std::string address =
      "https://api.example.org/v1/notes/search?tag=<tea>&sort=**new**&limit=50&page=2&token=abcdef";
  // Only the last detail carries the trailing true that marks it as code, so the plain-text test
  // expects exactly one TextView and shows every other detail as a label.
  return {
      .toolName = "httpReq",
      .displayName = l10n.toolHttpReqName(),
      .summary = l10n.toolHttpReqHelp(address),
      .details = {
          {l10n.httpMethod(), "POST"},
          {l10n.address(), address},
          {l10n.headers(), "Content-Type: application/json\nAccept: */*"},
          {l10n.requestBody(),
           "{\n  \"note\": \"likes green tea\",\n  \"tags\": [\"drink\", \"[x](y)\"]\n}", true}}};
}

TEST_F(HomeUiPortTest, ToolPermissionIsTheChosenButtonAndAnythingElseDenies) {
  enum class Answer { deny, allowOnce, alwaysAllow, close, cancel };
  struct Case {
    Answer answer;
    tools::Permission expected;
  };
  // The three buttons map straight to their permissions; closing the window and cancelling the
  // token both come out as deny.
  for (const Case& each : {Case{Answer::deny, tools::Permission::deny},
                           Case{Answer::allowOnce, tools::Permission::allowOnce},
                           Case{Answer::alwaysAllow, tools::Permission::alwaysAllow},
                           Case{Answer::close, tools::Permission::deny},
                           Case{Answer::cancel, tools::Permission::deny}}) {
    // The trace shows the enum's number, from 0 for deny to 4 for cancel, so a failure names its
    // round.
    SCOPED_TRACE(static_cast<int>(each.answer));
    // Each round gets a fresh token, so the cancel round cannot affect the rounds around it.
    tessel::Cancellable stop;
    Started<tools::Permission> asked(port_.askToolPermission(httpRequest(), stop.get()));
    // The dialog is found by its title, which is built from the tool's display name.
    Gtk::MessageDialog& dialog = openDialogTitled(l10n.toolPermissionTitle(l10n.toolHttpReqName()));
    switch (each.answer) {
      case Answer::deny:
        buttonLabelled(dialog, l10n.deny()).clicked();
        break;
      case Answer::allowOnce:
        buttonLabelled(dialog, l10n.allowOnce()).clicked();
        break;
      case Answer::alwaysAllow:
        buttonLabelled(dialog, l10n.alwaysAllow()).clicked();
        break;
      case Answer::close:
        dialog.close();
        break;
      case Answer::cancel:
        // As the stop button does while the question is open.
        stop.cancel();
        break;
    }
    EXPECT_EQ(asked.result(), each.expected);
    // Waits for the answered dialog to go, so it is the only one open when the next round looks
    // for its own.
    tessel::testing::waitUntilDialogsClosed();
  }
}

TEST_F(HomeUiPortTest, ToolPermissionAlreadyCancelledDeniesWithoutAsking) {
  tessel::Cancellable stop;
  stop.cancel();
  Started<tools::Permission> asked(port_.askToolPermission(httpRequest(), stop.get()));
  // A token cancelled beforehand resolves the call at once, with no turn of the main loop.
  EXPECT_TRUE(asked.done());
  EXPECT_EQ(asked.result(), tools::Permission::deny);
  // No message dialog may exist among the top-level windows, which shows that the question was
  // never asked.
  for (Gtk::Window* shown : Gtk::Window::list_toplevels()) {
    EXPECT_EQ(dynamic_cast<Gtk::MessageDialog*>(shown), nullptr);
  }
}

TEST_F(HomeUiPortTest, ToolPermissionShowsEveryDetailAsPlainText) {
  const tools::PermissionRequest request = httpRequest();
  // No token is passed, so only an answer in the dialog can end this call.
  Started<tools::Permission> asked(port_.askToolPermission(request, nullptr));
  Gtk::MessageDialog& dialog = openDialog();
  // Takes the first label whose text equals `text` exactly and requires it to be visible and not
  // using markup, because with markup on, "<tea>" in the address would be parsed instead of shown.
  auto shownAsText = [&dialog](const std::string& text) {
    for (Gtk::Label* label : findAll<Gtk::Label>(dialog)) {
      if (label->get_label() == text) return !label->get_use_markup() && label->get_visible();
    }
    return false;
  };
  EXPECT_TRUE(shownAsText(request.summary));
  for (const tools::CallDetail& detail : request.details) {
    SCOPED_TRACE(detail.label);
    EXPECT_TRUE(shownAsText(detail.label));
    if (!detail.code) {
      EXPECT_TRUE(shownAsText(detail.text)) << "shown whole, neither link nor markup";
      continue;
    }
    const auto views = findAll<Gtk::TextView>(dialog);
    // httpRequest has one code detail, so exactly one TextView is expected; a second would mean a
    // plain detail was put in a code view.
    ASSERT_EQ(views.size(), 1u);
    Gtk::TextView& code = *views.front();
    EXPECT_EQ(code.get_buffer()->get_text(), detail.text);
    EXPECT_TRUE(code.get_monospace());
    EXPECT_FALSE(code.get_editable());
    // The code view has no visible caption of its own, so its accessible name must carry the
    // detail's label for screen readers.
    EXPECT_EQ(code.get_accessible()->get_name(), detail.label);
  }
  // Each action button needs an accessible name, not just its label.
  for (Gtk::Button* button : findAll<Gtk::Button>(*dialog.get_action_area())) {
    EXPECT_FALSE(button->get_accessible()->get_name().empty());
  }
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "tool_permission_dialog");
  dialog.close();
  // Closing after the checks denies, the same as the close round in the test above.
  EXPECT_EQ(asked.result(), tools::Permission::deny);
}

TEST_F(HomeUiPortTest, AskTextGivesTheEditedTextOrNothing) {
  enum class Answer { ok, enter, cancel, close };
  struct Case {
    Answer answer;
    std::optional<std::string> expected;
  };
  // OK and Enter in the field both give the edited text; Cancel and closing the window both give
  // nothing.
  for (const Case& each : {Case{Answer::ok, "Renamed"}, Case{Answer::enter, "Renamed"},
                           Case{Answer::cancel, std::nullopt}, Case{Answer::close, std::nullopt}}) {
    SCOPED_TRACE(static_cast<int>(each.answer));
    Started<std::optional<std::string>> typed(port_.askText("Rename", "Old name"));
    Gtk::MessageDialog& dialog = openDialog();
    // at(0) throws if the dialog has no entry, which fails the test instead of dereferencing null.
    Gtk::Entry* field = findAll<Gtk::Entry>(dialog).at(0);
    EXPECT_EQ(field->get_text(), "Old name");
    field->set_text("Renamed");
    switch (each.answer) {
      case Answer::ok:
        buttonLabelled(dialog, lib().ok()).clicked();
        break;
      case Answer::enter:
        field->activate();
        break;
      case Answer::cancel:
        buttonLabelled(dialog, lib().cancel()).clicked();
        break;
      case Answer::close:
        dialog.close();
        break;
    }
    EXPECT_EQ(typed.result(), each.expected);
  }
}

TEST_F(HomeUiPortTest, AskLongTextEditsSeveralLinesInAFocusedField) {
  for (const bool ok : {true, false}) {
    Started<std::optional<std::string>> typed(port_.askLongText("Edit", "First line\nSecond"));
    Gtk::MessageDialog& dialog = openDialog();
    Gtk::TextView* field = findAll<Gtk::TextView>(dialog).at(0);
    EXPECT_EQ(field->get_buffer()->get_text(), "First line\nSecond");
    // The multi-line field must hold focus as soon as the dialog opens, so typing goes into it
    // straight away.
    EXPECT_TRUE(field->is_focus());
    field->get_buffer()->set_text("One\nTwo\nThree");
    if (ok) {
      tessel::testing::waitUntilDrawn(dialog);
      tessel::testing::saveScreenshot(dialog, "ask_long_text_dialog");
      buttonLabelled(dialog, lib().ok()).clicked();
    } else {
      dialog.close();
    }
    EXPECT_EQ(typed.result(), ok ? std::optional<std::string>("One\nTwo\nThree") : std::nullopt);
  }
}

TEST_F(HomeUiPortTest, PickOneAndAlertComplete) {
  // The third argument sets row 0 as the start; activating row 1 resolves to 1.
  Started<std::optional<size_t>> picked(port_.pickOne("Model", {"gpt-4o", "deepseek-chat"}, 0));
  Gtk::MessageDialog& pickDialog = openDialog();
  findAll<Gtk::ListBox>(pickDialog).at(0)->get_row_at_index(1)->activate();
  EXPECT_EQ(picked.result(), 1u);

  Started<void> alerted(port_.alert("Note", "Read me"));
  buttonLabelled(openDialog(), lib().ok()).clicked();
  // result() returns only after the alert's OK has been clicked; the alert has no value to
  // compare.
  alerted.result();
}

TEST_F(HomeUiPortTest, TheWindowGoingDismissesAnOpenQuestion) {
  Started<bool> confirmed(port_.confirm("Delete?", "#3", true));
  openDialog();
  // As the app quits: the modal question keeps the window's own close button from working.
  window_.hide();
  // The parent window going resolves the question as false, the same as declining it.
  EXPECT_FALSE(confirmed.result());
}

TEST_F(HomeUiPortTest, SnackBarsAndRoutesReachTheWindow) {
  port_.showSnackBar("Copied");
  tessel::testing::waitUntilDrawn(window_);
  EXPECT_TRUE(snackBars_.shown());
  EXPECT_EQ(snackBars_.text(), "Copied");

  bool updated = false;
  port_.showUpdateSnackBar("New version", "Update", [&updated] { updated = true; });
  // The action's callback runs during the click, so updated can be checked at once.
  snackBars_.actionButton().clicked();
  EXPECT_TRUE(updated);

  port_.openRoute("/debug");
  // openRoute hands the route to the callback given at construction and does nothing else that
  // this log can see.
  EXPECT_EQ(routes_, std::vector<std::string>{"/debug"});
}

TEST_F(HomeUiPortTest, ForcedUpdateDialogStaysAfterItsAction) {
  int downloads = 0;
  port_.showUpdateDialog("Update", "## 2.0\n- faster", "Download", true,
                         [&downloads] { ++downloads; });
  Gtk::MessageDialog& dialog = openDialog();
  buttonLabelled(dialog, "Download").clicked();
  // The answer is taken on the loop's next idle turn.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(downloads, 1);
  // With the fourth argument true, running the action does not close the dialog.
  EXPECT_TRUE(dialog.get_visible());
  // The main window going ends it.
  window_.hide();
  // Hiding the main window is what closes the forced dialog; the wait keeps it from lingering into
  // later tests.
  tessel::testing::waitUntilDialogsClosed();
}

}  // namespace
}  // namespace quorix::view
