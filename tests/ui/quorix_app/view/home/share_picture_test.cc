/*
 * Renders a chat to a PNG with ShareRenderer and checks the picture's pixels against positions
 * that the renderer's web view reports for the same page. SetUp writes a 64×48 image into a temp
 * dir and builds a chat with a markdown table, an image message, inline and display math with a
 * code block, and a long tool line. draw() makes new image sources and a new renderer on each call
 * and keeps the renderer, so page() and pageNumber() can query the rendered document afterwards.
 * Picture decodes the PNG so colours can be sampled at those positions. The light theme is applied
 * in both SetUp and TearDown, so the dark test leaves nothing behind.
 */
#include "quorix_app/view/home/share_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/pictures.h"
#include "support/temp_dir.h"
#include "support/transcript_page.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/object_ref.h"
#include "tessel/view/app_theme.h"

namespace quorix::view {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::ObjectRef;

// The longest runUntil may wait for one render, including the chat that grows by 80 messages.
constexpr auto renderLimit = std::chrono::seconds(60);

// The defaulted == lets EXPECT_EQ compare colours, and the operator<< below prints a failing one
// as "rgb(r, g, b)".
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class Picture {
 public:
  explicit Picture(const std::string& png) {
    // Decodes the PNG from memory; with no error argument, a failed decode shows only as a null
    // pixbuf, so valid() is false.
    GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), png.size(), nullptr);
    pixels_ = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_stream(stream, nullptr, nullptr));
    // The stream is released once decoding is done; only the pixbuf is kept.
    g_object_unref(stream);
  }
  bool valid() const { return static_cast<bool>(pixels_); }
  int width() const { return gdk_pixbuf_get_width(pixels_.get()); }
  int height() const { return gdk_pixbuf_get_height(pixels_.get()); }
  Rgb at(int x, int y) const {
    const guchar* row =
        gdk_pixbuf_get_pixels(pixels_.get()) + y * gdk_pixbuf_get_rowstride(pixels_.get());
    const guchar* pixel = row + x * gdk_pixbuf_get_n_channels(pixels_.get());
    // Only the first three channels are read, so any alpha channel is ignored.
    return {pixel[0], pixel[1], pixel[2]};
  }
  // Whether the rows from `top` to `bottom` hold anything but `background`.
  bool drawnBetween(int top, int bottom, Rgb background) const {
    // Scans rows top to bottom - 1 across the full width and stops at the first pixel that is not
    // `background`.
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width(); ++x)
        if (at(x, y) != background) return true;
    return false;
  }

 private:
  ObjectRef<GdkPixbuf> pixels_;
};

ChatHistoryItem message(ChatRole role, std::string text) {
  return ChatHistoryItem::single(role, std::move(text));
}

class SharePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same theme call as TearDown, so every test starts from the light theme.
    tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::light);
    // The saved picture is 64 wide, and its colour is what the image card is sampled for later.
    ASSERT_TRUE(tessel::testing::savePicture(dir_ / "cat.png", 64, 48, 0xCC8844FF));
    chat_.name = "Trip";
    chat_.items.edit().push_back(
        message(ChatRole::user, "# Plan\n\n| Day | Place |\n|---|---|\n| 1 | Rome |"));
    chat_.items.edit().push_back(
        ChatHistoryItem::gen({ChatContent("", "Here:", ChatContentType::text),
                              ChatContent("", dir_ / "cat.png", ChatContentType::image)},
                             ChatRole::user));
    chat_.items.edit().push_back(message(ChatRole::assist,
                                         "Inline $e^{i\\pi}$, and\n\n$$\\int_0^1 "
                                         "x\\,dx$$\n\n```python\ndef f(x):\n    return x\n```"));
    // The tool message's 2000-character first line overflows, which is how the test sees that it
    // is cut to one line.
    chat_.items.edit().push_back(message(ChatRole::tool, std::string(2000, 'r') + "\nsecond line"));
  }
  void TearDown() override { tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::light); }

  // Draws the chat and keeps the page to ask where things landed; a named picture is saved
  // under screenshots/ for a person to look at.
  Picture draw(const std::string& name = "") {
    // Fresh sources shared by the renderer and the page description, so no served image is carried
    // over from an earlier draw.
    auto images = std::make_shared<transcript_schemes::ImageSources>();
    renderer_ = std::make_unique<ShareRenderer>(images);
    const std::string png =
        tessel::runUntil(renderer_->renderPng(sharePageOf(chat_, *images)), renderLimit);
    if (!name.empty()) {
      // The directory is relative to the working directory the tests run in.
      std::filesystem::create_directories("screenshots");
      std::ofstream("screenshots/" + name + ".png") << png;
    }
    return Picture(png);
  }
  std::string page(const std::string& script) {
    return tessel::runUntil(testing::detail::evaluate(renderer_->webView(), script));
  }
  int pageNumber(const std::string& script) {
    // Rounded in the page, so stoi reads a whole pixel coordinate.
    return std::stoi(page("Math.round(" + script + ")"));
  }

  tessel::testing::TempDir dir_;
  chat::ChatHistory chat_ = chat::ChatHistory::empty();
  std::unique_ptr<ShareRenderer> renderer_;
};

TEST_F(SharePictureTest, DrawsTheWholeChatAtTheFixedWidthWithTheChatViewsLook) {
  const Picture picture = draw("share-picture-light");
  ASSERT_TRUE(picture.valid());
  EXPECT_EQ(picture.width(), ShareRenderer::width);
  // The picture's height equals the page element's, so the page is drawn without cropping or extra
  // space.
  EXPECT_EQ(picture.height(), pageNumber("document.getElementById('page').offsetHeight"));

  const Rgb white{255, 255, 255};
  EXPECT_EQ(picture.at(2, 2), white);
  // Two KaTeX renders, one inline and one display, and only the display one has the display class.
  EXPECT_EQ(page("document.querySelectorAll('.katex').length"), "2");
  EXPECT_EQ(page("document.querySelectorAll('.katex-display').length"), "1");
  EXPECT_EQ(page("document.querySelector('table td').textContent"), "1");
  EXPECT_EQ(page("document.querySelector('img.image-card').naturalWidth"), "64");
  EXPECT_EQ(page("document.querySelector('.block.tool-line .body').scrollWidth > "
                 "document.querySelector('.block.tool-line .body').clientWidth"),
            "true")
      << "the long tool message is cut to one line";

  // The code block's tint over white, as the chat view's styles draw it.
  const int codeX =
      pageNumber("document.querySelector('pre > code.hljs').getBoundingClientRect().left + 4");
  // A point 4 right and 3 down inside the code block, where the block's tint shows as a red
  // channel within 3 of 240.
  const int codeY =
      pageNumber("document.querySelector('pre > code.hljs').getBoundingClientRect().top + 3");
  const Rgb code = picture.at(codeX, codeY);
  EXPECT_NE(code, white);
  EXPECT_NEAR(code.r, 240, 3);
  // The image card shows the picture's colour.
  const int imageX =
      pageNumber("document.querySelector('img.image-card').getBoundingClientRect().left + 100");
  // A point 100 right and 90 down from the card's corner must show exactly the saved picture's
  // colour.
  const int imageY =
      pageNumber("document.querySelector('img.image-card').getBoundingClientRect().top + 90");
  EXPECT_EQ(picture.at(imageX, imageY), (Rgb{0xCC, 0x88, 0x44}));

  // The footer is drawn above the bottom padding: nothing is cut and nothing is blank.
  EXPECT_TRUE(picture.drawnBetween(picture.height() - 40, picture.height() - 20, white));
  // rfind with position 0 is a prefix check: the footer's text must begin with this line.
  EXPECT_EQ(
      page("document.getElementById('footer').textContent").rfind("Share from Quorix v1.0.", 0),
      0u);
}

TEST_F(SharePictureTest, GrowsWithTheChatAndKeepsItWhole) {
  const int shortHeight = draw().height();
  // Each added message carries display math and a code block, so the page grows far past the short
  // one.
  for (int i = 0; i < 80; ++i) {
    chat_.items.edit().push_back(
        message(ChatRole::assist, "Answer " + std::to_string(i) + "\n\n$$x^" + std::to_string(i) +
                                      "$$\n\n```c\nint x = 1;\nreturn x;\n```"));
  }
  const Picture picture = draw();
  ASSERT_TRUE(picture.valid());
  // 80 more messages make the picture more than five times taller, and its height still equals the
  // page's.
  EXPECT_GT(picture.height(), shortHeight * 5);
  EXPECT_EQ(picture.height(), pageNumber("document.getElementById('page').offsetHeight"));
  EXPECT_TRUE(picture.drawnBetween(picture.height() - 40, picture.height() - 20, {255, 255, 255}));
}

TEST_F(SharePictureTest, DarkThemeDrawsOnBlack) {
  tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::dark);
  const Picture picture = draw("share-picture-dark");
  ASSERT_TRUE(picture.valid());
  // Both left corners, top and bottom, are checked, so the background is black along the whole
  // height.
  EXPECT_EQ(picture.at(2, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(picture.at(2, picture.height() - 2), (Rgb{0, 0, 0}));
}

TEST_F(SharePictureTest, RemoteImagesTheChatDidNotShowAreNotFetched) {
  int asked = 0;
  auto images = std::make_shared<transcript_schemes::ImageSources>();
  // The rule counts each time it is asked and refuses any source starting with "http".
  images->setFetchRule([&asked](const std::string& source) {
    ++asked;
    return !source.starts_with("http");
  });
  chat_.items.edit().push_back(ChatHistoryItem::gen(
      {ChatContent("", "http://127.0.0.1:9/never.png", ChatContentType::image)}, ChatRole::user));
  // The renderer is built here rather than with draw(), which would make its own sources without
  // this rule.
  renderer_ = std::make_unique<ShareRenderer>(images);
  const Picture picture(
      tessel::runUntil(renderer_->renderPng(sharePageOf(chat_, *images)), renderLimit));
  ASSERT_TRUE(picture.valid());
  // The refused remote image is shown as a broken card instead of failing the render.
  EXPECT_EQ(page("document.querySelectorAll('.image-card.broken').length"), "1");
  EXPECT_FALSE(images->served("http://127.0.0.1:9/never.png"));
  EXPECT_TRUE(images->served(dir_ / "cat.png"));
  // Two images, the local one and the remote one, so the rule is asked twice.
  EXPECT_EQ(asked, 2) << "the rule is asked once per image";
}

}  // namespace
}  // namespace quorix::view
