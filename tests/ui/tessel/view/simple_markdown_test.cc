/*
 * Checks SimpleMarkdown, a label that shows a small markdown subset as selectable, wrapping text.
 * The fixture provides a fake URL opener port in its constructor and removes it in its destructor,
 * so clicked links are recorded instead of opened. One test renders emphasis, inline code, links,
 * an emoji shortcode, a javascript: link and a code block, then compares the plain text. The other
 * emits activate-link directly.
 */
#include "tessel/view/simple_markdown.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>

#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/platform/ports.h"
#include "tessel/view/app_theme.h"

namespace tessel::view {
namespace {

class SimpleMarkdownTest : public ::testing::Test {
 protected:
  SimpleMarkdownTest() { platform::Ports::provide<platform::UrlOpener>(opener_); }
  // Removing the port keeps this fixture's opener out of later tests.
  ~SimpleMarkdownTest() override { platform::Ports::remove<platform::UrlOpener>(); }

  std::shared_ptr<testing::FakeUrlOpener> opener_ = std::make_shared<testing::FakeUrlOpener>();
};

TEST_F(SimpleMarkdownTest, ShowsTheMarkdownAsTextWithLinksInTheAccent) {
  // A fixed accent and light mode keep the screenshot the same from run to run.
  applyTheme(0xFF3D5AFE, ThemeMode::light);
  Gtk::Window window;
  window.set_default_size(560, 320);
  SimpleMarkdown view(
      "**Request failed**: the server answered *429* for `POST /chat/completions`; see "
      "[the status page](https://status.example.org) or :email: "
      "[support](mailto:help@example.org). [Not a link](javascript:alert(1)).\n\n"
      "```\n#0 HttpClient::send at http_client.cc:88\n#1 onCreateText at send.cc:120\n```");
  window.add(view);
  window.show_all();
  testing::waitUntilDrawn(window);
  testing::saveScreenshot(window, "simple_markdown");

  EXPECT_TRUE(view.get_selectable());
  EXPECT_TRUE(view.get_line_wrap());
  // Markup and link targets are gone, ":email:" has become ✉️, and the code block keeps its lines
  // without the fences.
  EXPECT_EQ(std::string(view.get_text()),
            "Request failed: the server answered 429 for POST /chat/completions; see the status "
            "page or ✉️ support. Not a link.\n\n#0 HttpClient::send at http_client.cc:88\n"
            "#1 onCreateText at send.cc:120");
}

// What a click on a link does; true when something stopped GTK from opening it itself.
bool clickLink(SimpleMarkdown& view, const char* address) {
  // The activate-link handler's boolean return is written into handled.
  gboolean handled = false;
  g_signal_emit_by_name(view.gobj(), "activate-link", address, &handled);
  return handled;
}

TEST_F(SimpleMarkdownTest, HandsClickedLinksWithAnAddressToTheUrlOpener) {
  SimpleMarkdown view("[docs](https://example.org/docs)");
  EXPECT_TRUE(clickLink(view, "https://example.org/docs"));
  // An empty address is still reported handled, yet the opened list shows it never reaches the
  // opener.
  EXPECT_TRUE(clickLink(view, ""));
  // Running the loop briefly lets a deferred hand-off to the opener happen before the check.
  testing::runFor(std::chrono::milliseconds(10));
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"https://example.org/docs"});
}

}  // namespace
}  // namespace tessel::view
