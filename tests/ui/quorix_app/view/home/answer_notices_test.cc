#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/fake_model_service.h"
#include "support/notification_server.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/desktop_notifications.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "ui/quorix_app/view/home/home_page_test.h"

namespace quorix::view {
namespace {

using tessel::testing::FakeModelService;
using tessel::testing::waitUntil;

// The runner's window with the desktop's notifications, reaching a notification service of
// the test's own on the session bus.
class AnswerNoticesTest : public ApplicationWindowTest {
 protected:
  void SetUp() override {
    ApplicationWindowTest::SetUp();
    tessel::platform::gtk::registerDesktopNotifications({GTK_WIDGET(app_->gobj())});
    useFakeService();
  }
  void TearDown() override {
    tessel::platform::Ports::remove<tessel::platform::DesktopNotifications>();
    ApplicationWindowTest::TearDown();
  }
  // Another window takes the focus, as when the person works elsewhere.
  void lookElsewhere() {
    // In a corner, out of the way of the windows of tests running beside this one.
    elsewhere_.set_default_size(1, 1);
    elsewhere_.move(1919, 1079);
    elsewhere_.show();
    elsewhere_.present();
    waitUntil([&] { return elsewhere_.is_active() && !window_.is_active(); });
  }
  // A new chat named `name` whose question the service answers with `reply`; its id once the
  // answer, or the error block in its place, ended.
  std::string answerIn(const std::string& name, FakeModelService::Reply reply) {
    page().inputBar().newChatButton().clicked();
    const store::ChatRef chat = home::home().curChat();
    chat->name = name;
    service_.enqueue("/chat/completions", std::move(reply));
    // The button stops the last answer until it is drawn again.
    waitUntil([&] { return !page().inputBar().showsStop(); });
    page().inputBar().input().setText("Question");
    page().inputBar().sendButton().clicked();
    waitUntil([&] { return chat->items->size() == 2 && home::home().loadingChatIds.empty(); });
    return chat->id;
  }
  static void setNotices(bool on) {
    tessel::runUntil(store::Stores::setting().notifyAnswers().put(on));
  }

  tessel::testing::NotificationServer notifications_;
  Gtk::Window elsewhere_;
};

TEST_F(AnswerNoticesTest, AnAnswerEndingInTheBackgroundIsNoticedUnlessTurnedOff) {
  lookElsewhere();
  setNotices(false);
  answerIn("Quiet", FakeModelService::streamOf({"Not told"}));
  setNotices(true);
  const std::string finished =
      answerIn("Trip plans", FakeModelService::streamOf({"Pack ", "light.\n", "Then go."}));
  // Nothing was sent for the first: the second's notice is the first to arrive.
  waitUntil([&] { return !notifications_.notices().empty(); });
  const auto notice = notifications_.notices().front();
  EXPECT_EQ(notice.summary, "Trip plans");
  EXPECT_EQ(notice.body, "Pack light.");
  EXPECT_EQ(notice.actions, (std::vector<std::string>{"default", ""}));

  answerIn("Broken", {401, R"({"error":{"message":"Incorrect API key"}})"});
  waitUntil([&] { return notifications_.notices().size() == 2; });
  EXPECT_EQ(notifications_.notices().back().summary, "Broken");
  EXPECT_EQ(notifications_.notices().back().body,
            l10n::l10n.serviceStatusError("401", "Incorrect API key"));

  // Opening the chat takes its notice back.
  home::switchChat(finished);
  waitUntil([&] { return !notifications_.closed().empty(); });
  EXPECT_EQ(notifications_.closed(), std::vector<uint32_t>{notice.id});
}

TEST_F(AnswerNoticesTest, ClickingTheNoticeRaisesTheHiddenWindowOnItsChat) {
  lookElsewhere();
  const std::string answered = answerIn("Trip plans", FakeModelService::streamOf({"Pack light."}));
  waitUntil([&] { return !notifications_.notices().empty(); });
  // Meanwhile the person went on in another chat, opened the search and hid the window.
  page().inputBar().newChatButton().clicked();
  home::ui().openSearch(std::nullopt);
  waitUntil([&] { return !page().isOnTop(); });
  window_.hide();

  notifications_.click(notifications_.notices().front().id);
  waitUntil([&] { return window_.get_visible() && home::home().curChatId == answered; });
  EXPECT_TRUE(page().isOnTop());
  waitForTranscript(lastBodyText + ".includes('Pack light.')");
}

}  // namespace
}  // namespace quorix::view
