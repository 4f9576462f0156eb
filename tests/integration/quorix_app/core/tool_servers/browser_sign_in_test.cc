/*
 * Tests signing in through the system browser. signInThroughBrowser opens the authorize address
 * through the UrlOpener port. It completes with the first deep link to the redirect address whose
 * state matches the state in that address. The first test installs a fake opener, registers the
 * sign-in link handlers and feeds unrelated links before the matching one. The second expects a
 * failure when the address carries no state.
 */
#include "quorix_app/core/tool_servers/browser_sign_in.h"

#include <gtest/gtest.h>

#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/wait_until.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/platform/ports.h"

namespace quorix::tool_servers {
namespace {

using tessel::app_link::DeepLinks;
using tessel::app_link::Link;

// The sign-in waits for the link with its own state, wherever the browser sends others.
TEST(BrowserSignIn, OpensTheAddressAndTakesOnlyTheLinkWithItsState) {
  auto opener = std::make_shared<tessel::testing::FakeUrlOpener>();
  tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener);
  // The account's handler sees every link too, and needs the app's name for it.
  DeepLinks::appId() = "quorix";
  registerSignInLinks();
  tessel::testing::Started<std::string> signIn(
      signInThroughBrowser("https://auth.example/authorize?client_id=q&state=s-1"));
  ASSERT_EQ(opener->opened,
            std::vector<std::string>{"https://auth.example/authorize?client_id=q&state=s-1"});

  // The three links have the wrong state, no state, and the right state on a different path, and
  // none may complete the sign-in.
  for (const std::string& other : std::vector<std::string>{
           signInRedirectUrl() + "?code=c&state=s-2", signInRedirectUrl() + "?code=c",
           "quorix://oauth/elsewhere?code=c&state=s-1"}) {
    DeepLinks::process(Link::parse(other), nullptr);
    // Gives a wrong match 20 ms to complete the sign-in before the check.
    tessel::testing::runFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(signIn.done()) << other;
  }
  const std::string back = signInRedirectUrl() + "?code=c-1&state=s-1";
  DeepLinks::process(Link::parse(back), nullptr);
  // The result is the whole redirect link, query included.
  EXPECT_EQ(signIn.result(), back);
  // Removes the fake opener so it does not outlive this test.
  tessel::platform::Ports::remove<tessel::platform::UrlOpener>();
}

TEST(BrowserSignIn, RefusesAnAddressWithoutState) {
  tessel::testing::Started<std::string> signIn(
      signInThroughBrowser("https://auth.example/authorize?client_id=q"));
  EXPECT_THROW(signIn.result(), tessel::Error);
}

}  // namespace
}  // namespace quorix::tool_servers
