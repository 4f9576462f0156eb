/*
 * Tests sign-in, the user page and account deletion against a loopback server that stands in for
 * the account service under /svc. SetUp points UserApi at that server and at a secure token store
 * in a temporary directory, and it provides a fake URL opener and a fake clipboard. The server
 * answers /svc/auth/user with a user built from name_ and group_, or with failure_ when that is
 * set, and it records every request there in seen_ as the method followed by the Authorization
 * header. TearDown undoes each of these after the window is gone, so the next test starts signed
 * out.
 */
#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>

#include "quorix_app/core/links/incoming_links.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/loopback_server.h"
#include "support/pictures.h"
#include "support/pref_rows_driver.h"
#include "support/temp_dir.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/backend/user_api.h"
#include "tessel/json/json.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/view/account_card.h"
#include "tessel/view/count_down_btn.h"
#include "tessel/view/user_page.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using tessel::runUntil;
using tessel::backend::UserApi;
using tessel::testing::answerInput;
using tessel::testing::buttonLabelled;
using tessel::testing::findAll;
using tessel::testing::LoopbackServer;
using tessel::testing::openDialogTitled;
using tessel::testing::subtitleOf;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;
using tessel::view::AccountCard;
using tessel::view::UserPage;

// The app's window with the account service standing on loopback.
class AccountTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    // baseUrl is shared by all tests, so its value is kept here and restored in TearDown.
    savedBase_ = UserApi::baseUrl();
    UserApi::baseUrl() = server_.url("/svc");
    UserApi::setTokenStore(&tokenStore_);
    // Removes any token left from an earlier run, so each test starts signed out.
    runUntil(tokenStore_.removeSecret());
    tessel::app_link::DeepLinks::appId() = "quorix";
    tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener_);
    tessel::platform::Ports::provide<tessel::platform::Clipboard>(clipboard_);
    // A 64 by 64 picture saved in the temporary directory and served as the avatar, so the card's
    // avatar can finish loading.
    ASSERT_TRUE(tessel::testing::savePicture(dir_ / "avatar.png", 64, 64, 0x3584e4ff));
    server_.handle("/svc/avatar.png", [this](SoupServerMessage* message) {
      LoopbackServer::reply(message, 200, tessel::readFileBytes(dir_ / "avatar.png"), "image/png");
    });
    server_.handle("/svc/auth/user", [this](SoupServerMessage* message) {
      const std::string method = soup_server_message_get_method(message);
      seen_.push_back(method + " " + LoopbackServer::requestHeader(message, "Authorization"));
      // Only a POST without failure_ renames: the new name is read from the JSON body and shows up
      // in later user bodies.
      if (method == "POST" && failure_.empty()) {
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        name_ = tessel::json::parse(std::string(body->data, body->length))
                    .find("name")
                    ->as<std::string>();
      }
      // The status is 200 even for failure_. The error lives in the body's code and msg, which the
      // app shows as "Error: 401, expired".
      LoopbackServer::reply(message, 200, failure_.empty() ? userBody() : failure_,
                            "application/json");
    });
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    // Clears a sign-in flag that a test may have left set.
    AccountCard::signInPending().setValue(false);
    // A sign-in a test left waiting would take the next test's callback link.
    UserApi::takePendingSignIn();
    UserApi::user().setValue(std::nullopt);
    runUntil(tokenStore_.removeSecret());
    UserApi::setTokenStore(nullptr);
    UserApi::baseUrl() = savedBase_;
    tessel::platform::Ports::remove<tessel::platform::UrlOpener>();
    tessel::platform::Ports::remove<tessel::platform::Clipboard>();
  }

  std::string userBody() const {
    // Built fresh on every request, so a rename or a change to group_ shows in the next answer.
    return R"({"code":0,"data":{"id":"u1","create_time":"t","update_time":"t","name":")" + name_ +
           R"(","group":")" + group_ + R"(","oauth":"github","avatar":")" +
           server_.url("/svc/avatar.png") + R"("}})";
  }
  AccountCard& card() {
    openSettings(SettingsTab::app);
    // The card is searched for only after the page change has finished. at(0) throws if none is
    // found.
    waitUntil([&] { return !app_->navigator().get_transition_running(); });
    return *findAll<AccountCard>(tab(SettingsTab::app)).at(0);
  }
  void signIn() {
    // Storing a token and refreshing fetches the user with a GET, which seen_ records as "GET
    // tok".
    runUntil(UserApi::storeToken("tok"));
    runUntil(UserApi::refresh());
  }
  UserPage& openUserPage() {
    AccountCard& shown = card();
    waitUntil([&] { return shown.showsUser(); });
    // For a signed-in user, activating the card's row opens the user page. The loop below polls
    // until it is the visible child.
    shown.row().activate();
    UserPage* page = nullptr;
    waitUntil([&] {
      page = dynamic_cast<UserPage*>(app_->navigator().get_visible_child());
      return page != nullptr;
    });
    return *page;
  }
  void waitUntilSignedInAs(AccountCard& shown, const std::string& name) {
    waitUntil([&] {
      // Waits until the card shows the user, the avatar has loaded and the card's own transition
      // has ended.
      return shown.showsUser() && shown.avatar().loaded() && !shown.get_transition_running();
    });
    EXPECT_EQ(&tessel::testing::rowTitled(shown, name), &shown.signedInRow().widget());
    // The subtitle is the body's oauth value, github, written with a capital letter.
    EXPECT_EQ(subtitleOf(shown.signedInRow().widget()), "Github") << "the identity service";
  }
  // Closes the error dialog after checking that it says `text`.
  void closeErrorSaying(const std::string& text) {
    Gtk::MessageDialog& error = openDialogTitled(lib().fail());
    const auto labels = findAll<Gtk::Label>(error);
    EXPECT_TRUE(std::ranges::any_of(labels, [&](Gtk::Label* label) {
      return std::string(label->get_text()).find(text) != std::string::npos;
    })) << text;
    error.response(Gtk::RESPONSE_CLOSE);
    waitUntilDialogsClosed();
  }
  void deliverLink(const std::string& link) {
    links::onAppSignal({tessel::platform::AppSignal::Kind::open, {link}});
  }
  std::string callbackLink(const std::string& token) const {
    // Builds a link such as <accountScheme>://quorix/oauth-callback?token=tok-2.
    return tessel::app_link::DeepLinks::accountScheme() + "://quorix/oauth-callback?token=" + token;
  }

  tessel::testing::TempDir dir_;
  tessel::store::SecureStore tokenStore_{
      {.fallbackDirectory = dir_ / "secrets", .keyName = "account_test_token"}};
  LoopbackServer server_;
  std::shared_ptr<tessel::testing::FakeUrlOpener> opener_ =
      std::make_shared<tessel::testing::FakeUrlOpener>();
  std::shared_ptr<tessel::testing::FakeClipboard> clipboard_ =
      std::make_shared<tessel::testing::FakeClipboard>();
  std::string savedBase_;
  std::vector<std::string> seen_;
  std::string name_ = "Ada";
  std::string group_ = "user";
  // When set, what the service answers instead of the user.
  std::string failure_;
};

TEST_F(AccountTest, SignInOpensTheBrowserThenTakesAPastedToken) {
  AccountCard& shown = card();
  EXPECT_FALSE(shown.showsUser());
  // The paste button stays hidden until a sign-in has been started.
  EXPECT_FALSE(shown.pasteButton().get_visible());
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_account_signed_out");

  shown.row().activate();
  waitUntil([&] { return shown.pasteButton().get_visible(); });
  // Starting sign-in opens the service's oauth page with the app id set in SetUp.
  EXPECT_EQ(opener_->opened,
            std::vector<std::string>{server_.url("/svc/auth/oauth?app_id=quorix")});
  shown.row().activate();
  EXPECT_EQ(opener_->opened.size(), 1u) << "a second click within 30 s opens nothing";

  // An empty clipboard does nothing; a token the service refuses is shown and forgotten.
  shown.pasteButton().clicked();
  // From here the service refuses with code 401, so the pasted token fails.
  failure_ = R"({"code":401,"msg":"expired"})";
  clipboard_->texts = {"stale"};
  shown.pasteButton().clicked();
  closeErrorSaying("Error: 401, expired");
  EXPECT_FALSE(UserApi::loggedIn());
  // Only the stale token reached the service, because the empty clipboard sent nothing.
  EXPECT_EQ(seen_, std::vector<std::string>{"GET stale"});

  failure_.clear();
  shown.row().activate();
  waitUntil([&] { return shown.pasteButton().get_visible(); });
  // The trailing newline is trimmed, so the stored token is tok-1.
  clipboard_->texts = {"tok-1\n"};
  shown.pasteButton().clicked();
  waitUntilSignedInAs(shown, "Ada");
  EXPECT_EQ(UserApi::token(), "tok-1");
  // A successful paste ends the pending sign-in.
  EXPECT_FALSE(AccountCard::signInPending().value());
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_account_signed_in");
}

TEST_F(AccountTest, TheCallbackLinkSignsInWhilePendingAndAsksOtherwise) {
  AccountCard& shown = card();
  // No sign-in was started here, so this link raises a question instead of signing in.
  deliverLink(callbackLink("foreign"));
  Gtk::MessageDialog& question = openDialogTitled(lib().attention());
  question.response(Gtk::RESPONSE_CLOSE);
  waitUntilDialogsClosed();
  EXPECT_FALSE(UserApi::loggedIn()) << "a sign-in nobody started here was refused";

  shown.row().activate();
  waitUntil([&] { return shown.pasteButton().get_visible(); });
  // While a sign-in is pending, the link's token is taken without using the paste button.
  deliverLink(callbackLink("tok-2"));
  waitUntilSignedInAs(shown, "Ada");
  EXPECT_EQ(UserApi::token(), "tok-2");
  EXPECT_FALSE(shown.pasteButton().get_visible());
}

TEST_F(AccountTest, TheUserPageRenamesAndLogsOut) {
  signIn();
  UserPage& page = openUserPage();
  waitUntil([&] {
    return page.showsUser() && page.avatar().loaded() &&
           !app_->navigator().get_transition_running();
  });
  EXPECT_EQ(page.nameLabel().get_text(), "Ada");
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "user_page");

  page.renameButton().clicked();
  answerInput(openDialogTitled(lib().rename()), "Bob");
  waitUntil([&] { return page.nameLabel().get_text() == "Bob"; });
  // The POST handler stored the new name, so later user bodies carry Bob.
  EXPECT_EQ(name_, "Bob");

  // The service refusing the token is said, and nothing changes.
  failure_ = R"({"code":401,"msg":"expired"})";
  page.renameButton().clicked();
  answerInput(openDialogTitled(lib().rename()), "Cy");
  closeErrorSaying("Error: 401, expired");
  // The refused rename leaves the label showing the last successful name.
  EXPECT_EQ(page.nameLabel().get_text(), "Bob");
  failure_.clear();

  page.logoutButton().clicked();
  // Confirming the logout returns to the settings route and clears both the token and the user.
  buttonLabelled(openDialogTitled(lib().logout()), lib().ok()).clicked();
  waitUntil([&] { return app_->navigator().routes().back() == SettingsPage::route; });
  EXPECT_FALSE(UserApi::loggedIn());
  EXPECT_FALSE(UserApi::user().value());
}

TEST_F(AccountTest, DeleteWaitsForTheCountDownAndAnAnonymousAccountAsksFirst) {
  // An anonymous group is what makes deletion ask a second question.
  group_ = "anon";
  signIn();
  UserPage& page = openUserPage();
  // The first pass closes the anonymous question and stays signed in. The second agrees, and the
  // account is removed.
  for (bool agree : {false, true}) {
    page.deleteButton().clicked();
    Gtk::MessageDialog& dialog = openDialogTitled(lib().delete_());
    auto* countDown = findAll<tessel::view::CountDownBtn>(dialog).at(0);
    // A click before the count-down ends leaves the dialog open.
    countDown->clicked();
    EXPECT_TRUE(dialog.get_visible()) << "not before the count-down ends";
    // The count-down gets up to five seconds.
    waitUntil([&] { return countDown->ready(); }, std::chrono::seconds(5));
    countDown->clicked();
    Gtk::MessageDialog& anonymous = openDialogTitled(lib().attention());
    if (agree) {
      buttonLabelled(anonymous, lib().ok()).clicked();
    } else {
      anonymous.response(Gtk::RESPONSE_CLOSE);
    }
    waitUntilDialogsClosed();
    EXPECT_EQ(UserApi::loggedIn(), !agree);
  }
  waitUntil([&] { return app_->navigator().routes().back() == SettingsPage::route; });
  // Only the sign-in's GET reached the service, and nothing was sent for the deletion.
  EXPECT_EQ(seen_, std::vector<std::string>{"GET tok"}) << "the service is asked nothing";
}

}  // namespace
}  // namespace quorix::view
