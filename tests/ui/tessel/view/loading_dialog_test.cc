/*
 * Tests showLoadingDialog, which shows a spinner dialog over a parent while a task runs and
 * returns a Loaded holding the result or the error. Coroutine helpers answer, fail or keep running
 * after a delay. The fixture provides a fake clipboard and collects warning log records. The tests
 * check that a failure is logged once with its trace, shown by its plain message in an error
 * dialog, and copied as that message, and that a time limit ends the task with a timeout error.
 */
#include "tessel/view/loading_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm/spinner.h>

#include <memory>

#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "tessel/async/timer.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/view/error_view.h"

namespace tessel::view {
namespace {

using namespace std::chrono_literals;
using testing::Started;

// Sleeps for delay, then returns answer.
Task<int> answerAfter(std::chrono::milliseconds delay, int answer) {
  co_await sleepFor(delay);
  co_return answer;
}

Task<int> failAfter(std::chrono::milliseconds delay) {
  co_await sleepFor(delay);
  throw Error("Invalid URL");
}

// A failure whose message carries a developer's details and says it shorter to a person.
class DetailedError : public Error {
 public:
  // The message reads like a detailed HTTP failure; plainMessage gives the short text that
  // errorMessageOf returns for display.
  DetailedError() : Error("GET http://127.0.0.1/x failed with status 200: {\"error\": 1}") {}
  std::string plainMessage() const override { return "The service reported an error."; }
};

Task<int> failInDetailAfter(std::chrono::milliseconds delay) {
  co_await sleepFor(delay);
  throw DetailedError();
}

// Sets *finished only if it runs to the end, so the timeout test can see it was stopped.
Task<void> finishAfter(std::chrono::milliseconds delay, bool* finished) {
  co_await sleepFor(delay);
  *finished = true;
}

class LoadingDialogTest : public ::testing::Test {
 protected:
  LoadingDialogTest()
      : warnings_(log::Logger::onRecord([this](const log::Record& record) {
          if (record.level == log::Level::warning) warnings_seen_.push_back(record);
        })) {
    platform::Ports::provide<platform::Clipboard>(clipboard_);
    parent_.set_default_size(640, 480);
    parent_.show_all();
  }
  ~LoadingDialogTest() override { platform::Ports::remove<platform::Clipboard>(); }

  // The error dialog that follows `error`: its plain message alone, then copied and closed.
  // The trace went to the log, never into the dialog.
  void expectErrorDialog(const std::exception_ptr& error, const std::string& screenshot = "") {
    // message is what a person sees; trace must be non-empty so the check below has something to
    // look for.
    const std::string message = errorMessageOf(error);
    const std::string trace = describe(error).stackTrace;
    ASSERT_NE(trace, "");
    Gtk::MessageDialog& dialog = testing::openDialog();
    EXPECT_EQ(dialog.property_text().get_value(), l10n::LibL10n::current().fail());
    const std::string shown = testing::findAll<ErrorView>(dialog).at(0)->text();
    EXPECT_EQ(shown, message);
    // Searching for the trace's first line is enough to show the trace was not put into the
    // dialog.
    EXPECT_EQ(shown.find(trace.substr(0, trace.find('\n'))), std::string::npos) << shown;
    if (!screenshot.empty()) {
      testing::waitUntilDrawn(dialog);
      testing::saveScreenshot(dialog, screenshot);
    }
    // Copy puts the plain message on the clipboard and closes the dialog.
    testing::buttonLabelled(dialog, l10n::LibL10n::current().copy()).clicked();
    testing::waitUntilDialogsClosed();
    ASSERT_EQ(clipboard_->texts.size(), 1u);
    EXPECT_EQ(clipboard_->texts[0], message);
  }

  std::shared_ptr<testing::FakeClipboard> clipboard_ = std::make_shared<testing::FakeClipboard>();
  std::vector<log::Record> warnings_seen_;
  log::Subscription warnings_;
  Gtk::Window parent_;
};

TEST_F(LoadingDialogTest, ShowsASpinnerThatEscapeCannotCloseAndGivesTheResult) {
  // Started runs the task, which answers 42 after 300 ms, while the test drives the dialog.
  Started<Loaded<int>> loading(showLoadingDialog(&parent_, answerAfter(300ms, 42)));
  Gtk::MessageDialog& dialog = testing::openDialog();
  EXPECT_EQ(testing::findAll<Gtk::Spinner>(dialog).size(), 1u);
  testing::waitUntilDrawn(dialog);
  testing::saveScreenshot(dialog, "loading_dialog");
  // A close request, as Escape sends, is ignored while the task runs: the dialog stays visible.
  dialog.close();
  EXPECT_TRUE(dialog.get_visible());

  // result() waits for the task; once it succeeds the dialog closes and no warning was logged.
  const Loaded<int> loaded = loading.result();
  EXPECT_EQ(loaded.result, 42);
  EXPECT_FALSE(loaded.error);
  testing::waitUntilDialogsClosed();
  EXPECT_TRUE(warnings_seen_.empty());
}

TEST_F(LoadingDialogTest, AFailureIsLoggedShownAndReturned) {
  Started<Loaded<int>> loading(showLoadingDialog(&parent_, failAfter(20ms)));
  const Loaded<int> loaded = loading.result();
  EXPECT_FALSE(loaded.result);
  EXPECT_EQ(describe(loaded.error).text, "Invalid URL");
  ASSERT_EQ(warnings_seen_.size(), 1u);
  // The failure is logged once as a warning, with the error text and a stack trace.
  EXPECT_EQ(warnings_seen_[0].error, "Invalid URL");
  EXPECT_TRUE(warnings_seen_[0].stackTrace);
  expectErrorDialog(loaded.error, "error_dialog");
}

TEST_F(LoadingDialogTest, AFailureSaysItInPlainWordsAndLogsTheDetails) {
  Started<Loaded<int>> loading(showLoadingDialog(&parent_, failInDetailAfter(20ms)));
  const Loaded<int> loaded = loading.result();
  ASSERT_EQ(warnings_seen_.size(), 1u);
  // The log keeps the full text while errorMessageOf gives the plain message.
  EXPECT_EQ(warnings_seen_[0].error, describe(loaded.error).text);
  EXPECT_TRUE(warnings_seen_[0].stackTrace);
  EXPECT_EQ(errorMessageOf(loaded.error), "The service reported an error.");
  expectErrorDialog(loaded.error, "error_dialog_plain");
}

TEST_F(LoadingDialogTest, AnOperationPastTheLimitEndsInTheErrorDialog) {
  bool finished = false;
  // A 50 ms limit against a 10 s task: the dialog gives up after 50 ms with a timeout error.
  Started<Loaded<void>> loading(showLoadingDialog(&parent_, finishAfter(10s, &finished), 50ms));
  const Loaded<void> loaded = loading.result();
  EXPECT_EQ(describe(loaded.error).text, "Timed out after 50 ms");
  expectErrorDialog(loaded.error);
  // The abandoned operation is gone, not left running.
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace tessel::view
