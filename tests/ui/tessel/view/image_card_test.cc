/*
 * Tests the image card. Cards are packed into a horizontal box that is the navigator's root page,
 * and the /image route records the args of each page it opens. One test has a local file whose
 * card opens the image page and receives a deletion back. Another serves a network image that
 * fails twice, is retried with per-URL headers and is then loaded from cache. A third checks that
 * failed cards show an error dialog instead of opening a page. Paths::init runs once per test
 * program under a temporary home.
 */
#include "tessel/view/image_card.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>

#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/loopback_server.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/format.h"
#include "tessel/utils/paths.h"

namespace tessel::view {
namespace {

using testing::LoopbackServer;

// A small two-colour PNG.
std::string pngBytes(int width = 48, int height = 32) {
  // Fills the whole image with one colour, then the left half with another through a sub-pixbuf,
  // which shares its parent's pixels.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x3366AAFF);
  auto half = Gdk::Pixbuf::create_subpixbuf(pixbuf, 0, 0, width / 2, height);
  half->fill(0xE0A030FF);
  // save_to_buffer allocates with GLib, so the bytes are copied into a string and the buffer is
  // released with g_free.
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// The app's directories once per test program, under a temporary home.
void initPathsOnce() {
  // Both are function statics: the temporary home lives for the whole program, and the lambda runs
  // only on the first call.
  static testing::TempDir home;
  static const bool done = [] {
    std::filesystem::create_directories(home.path() / ".config");
    auto dirs = std::make_shared<testing::FakeStandardDirs>(home / "documents");
    dirs->temporaryDir = home.path().string();
    platform::Ports::provide<platform::StandardDirs>(dirs);
    // HOME points at the temporary home while Paths::init runs.
    testing::ScopedEnv env("HOME", home.path().c_str());
    runUntil(Paths::init());
    return true;
  }();
  (void)done;
}

class ImageCardTest : public ::testing::Test {
 protected:
  ImageCardTest()
      : navigator_([this](Navigator&) -> Gtk::Widget* {
          auto* shelf = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 17);
          shelf->set_border_width(17);
          shelf_ = shelf;
          return shelf;
        }) {
    // Paths are set up before any card can start loading.
    initPathsOnce();
    // The route records each set of args before building the real page, so tests can see what a
    // tap opened.
    addRoute<ImagePageArgs, ImagePageRet>(navigator_, imageRoute,
                                          [this](Navigator& nav, const ImagePageArgs& args) {
                                            opened_.push_back(args);
                                            return Gtk::make_managed<ImagePage>(nav, args);
                                          });
    window_.set_default_size(720, 480);
    window_.add(navigator_);
    window_.show_all();
  }
  // Headers are set on ImageLoader itself, not on one card, so each test resets them and they
  // cannot reach the next test.
  ~ImageCardTest() override { ImageLoader::setHeadersFor({}); }

  // The shelf manages each card; ALIGN_START and PACK_SHRINK keep the card at its natural size.
  ImageCard& card(ImageCardArgs args) {
    auto* card = Gtk::make_managed<ImageCard>(std::move(args));
    card->set_valign(Gtk::ALIGN_START);
    shelf_->pack_start(*card, Gtk::PACK_SHRINK);
    return *card;
  }
  // Polls until the card has either loaded or failed; the caller then asserts which.
  static void waitUntilSettled(const ImageCard& card) {
    testing::waitUntil([&card] { return card.loaded() || card.failed(); });
  }

  testing::TempDir dir_;
  Gtk::Box* shelf_ = nullptr;
  Navigator navigator_;
  std::vector<ImagePageArgs> opened_;
  Gtk::Window window_;
};

TEST_F(ImageCardTest, ALocalFileOpensTheImagePageWhoseDeletionComesBack) {
  writeFileBytes(dir_ / "pic.png", pngBytes());
  std::vector<ImagePageRet> returned;
  ImageCard& shown =
      card({.source = dir_ / "pic.png", .tag = "local", .onRet = [&returned](ImagePageRet ret) {
              returned.push_back(ret);
            }});
  waitUntilSettled(shown);
  ASSERT_TRUE(shown.loaded());
  EXPECT_EQ(shown.pixbuf()->get_width(), 48);

  // Tapping a loaded local card pushes /image with that card's tag and source.
  shown.tap();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].tag, "local");
  EXPECT_EQ(opened_[0].source, dir_ / "pic.png");
  EXPECT_EQ(navigator_.routes(), (std::vector<std::string>{"/", "/image"}));

  auto* page = dynamic_cast<ImagePage*>(navigator_.get_visible_child());
  ASSERT_NE(page, nullptr);
  // Delete on the image page asks first; OK pops the page and hands the card's onRet a result
  // marked deleted.
  page->deleteButton().clicked();
  Gtk::MessageDialog& question = testing::openDialog();
  EXPECT_EQ(question.property_text().get_value(), l10n::LibL10n::current().delete_());
  testing::buttonLabelled(question, l10n::LibL10n::current().ok()).clicked();
  testing::waitUntil([&returned] { return !returned.empty(); });
  EXPECT_TRUE(returned[0].deleted);
  EXPECT_EQ(navigator_.routes(), std::vector<std::string>{"/"});
}

TEST_F(ImageCardTest, ANetworkImageIsRetriedSentWithItsHeadersAndCached) {
  LoopbackServer server;
  const std::string png = pngBytes();
  int requests = 0;
  std::vector<std::string> auths;
  // The first two requests get 500 and the third gets the PNG, so the card loads only by retrying.
  server.handle("/img.png", [&](SoupServerMessage* message) {
    auths.push_back(LoopbackServer::requestHeader(message, "Authorization"));
    if (++requests <= 2) return LoopbackServer::reply(message, 500, "busy");
    LoopbackServer::reply(message, 200, png, "image/png");
  });
  const std::string url = server.url("/img.png");
  // Only the image URL gets the Authorization header; every other URL is sent with no extra
  // headers.
  ImageLoader::setHeadersFor([url](const std::string& asked) {
    return asked == url ? http::Headers{{"Authorization", "token"}} : http::Headers{};
  });

  ImageCard& first = card({.source = url});
  testing::waitUntilDrawn(window_);
  testing::saveScreenshot(window_, "image_card_loading");
  waitUntilSettled(first);
  ASSERT_TRUE(first.loaded());
  // Two failures and one success make three requests, each carrying the token.
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(auths, std::vector<std::string>(3, "token"));
  const std::string size = bytes2Str(static_cast<double>(png.size()));
  // Progress ends as received over total, both equal to the PNG's size formatted by bytes2Str.
  EXPECT_EQ(first.progressText(), size + " / " + size);
  // The downloaded bytes are stored at the cache path derived from the URL.
  EXPECT_EQ(readFileBytes(ImageLoader::cachePath(url)), png);

  ImageCard& again = card({.source = url});
  waitUntilSettled(again);
  EXPECT_TRUE(again.loaded());
  // A second card for the same URL loads from cache: the server still counts 3 requests.
  EXPECT_EQ(requests, 3);
}

TEST_F(ImageCardTest, AFailureShowsTheBrokenTileWhoseClickShowsTheError) {
  LoopbackServer server;
  int requests = 0;
  server.handle("/gone.png", [&requests](SoupServerMessage* message) {
    ++requests;
    LoopbackServer::reply(message, 404, "not here");
  });
  writeFileBytes(dir_ / "pic.png", pngBytes(64, 96));
  ImageCard& good = card({.source = dir_ / "pic.png"});
  ImageCard& gone = card({.source = server.url("/gone.png")});
  ImageCard& missing = card({.source = dir_ / "missing.png"});
  // Waits for all three, whatever order they settle in.
  for (ImageCard* each : {&good, &gone, &missing}) waitUntilSettled(*each);
  EXPECT_TRUE(good.loaded());
  EXPECT_TRUE(gone.failed());
  EXPECT_TRUE(missing.failed());
  // A 404 is retried as well: one first request plus ImageLoader::retries more.
  EXPECT_EQ(requests, 1 + ImageLoader::retries);
  testing::waitUntilDrawn(window_);
  testing::saveScreenshot(window_, "image_cards");

  // Tapping a failed card shows the fail dialog and opens no image page.
  gone.tap();
  Gtk::MessageDialog& dialog = testing::openDialog();
  EXPECT_EQ(dialog.property_text().get_value(), l10n::LibL10n::current().fail());
  dialog.close();
  testing::waitUntilDialogsClosed();
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace tessel::view
