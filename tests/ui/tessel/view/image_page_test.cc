/*
 * Tests the image page, opened through the navigator's /image route with a 300x120 picture in one
 * colour, saved as a file in a temporary directory. The fixture starts the route and keeps its
 * pending result in closed_, so each test can check whether the page has closed and with what. A
 * fake URL opener records what the share button opens.
 */
#include "tessel/view/image_page.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>

#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/file_bytes.h"

namespace tessel::view {
namespace {

using testing::Started;

class ImagePageTest : public ::testing::Test {
 protected:
  ImagePageTest() : navigator_([](Navigator&) { return Gtk::make_managed<Gtk::Box>(); }) {
    // Share goes through the UrlOpener port; the fake records the request, and the destructor
    // removes the port again.
    platform::Ports::provide<platform::UrlOpener>(opener_);
    addRoute<ImagePageArgs, ImagePageRet>(navigator_, imageRoute,
                                          [](Navigator& nav, const ImagePageArgs& args) {
                                            return Gtk::make_managed<ImagePage>(nav, args);
                                          });
    auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 300, 120);
    picture->fill(0x3366AAFF);
    picture->save(dir_ / "pic.png", "png");
    window_.set_default_size(640, 480);
    window_.add(navigator_);
    window_.show_all();
    // The args give a tag, the picture and its file path; go returns the started route, whose
    // result is what the page pops with.
    closed_.emplace(go(&navigator_, imageRoute, {"tag", picture, dir_ / "pic.png"}));
    // The page the route built is now the visible child; each test relies on this pointer.
    page_ = dynamic_cast<ImagePage*>(navigator_.get_visible_child());
  }
  ~ImagePageTest() override { platform::Ports::remove<platform::UrlOpener>(); }

  testing::TempDir dir_;
  std::shared_ptr<testing::FakeUrlOpener> opener_ = std::make_shared<testing::FakeUrlOpener>();
  Navigator navigator_;
  Gtk::Window window_;
  std::optional<Started<std::optional<ImagePageRet>>> closed_;
  ImagePage* page_ = nullptr;
};

TEST_F(ImagePageTest, ShowsThePictureOnBlackAndAClickCloses) {
  ASSERT_NE(page_, nullptr);
  // The picture is taken once the page has slid in.
  testing::runFor(std::chrono::milliseconds(navigator_.get_transition_duration() + 100));
  testing::saveScreenshot(window_, "image_page");
  // A primary-button release built by hand and sent on the image area's own GdkWindow, so the page
  // reacts as to a real click.
  GdkEventButton click{.type = GDK_BUTTON_RELEASE, .button = GDK_BUTTON_PRIMARY};
  click.window = page_->imageArea().get_window()->gobj();
  gtk_widget_event(GTK_WIDGET(page_->imageArea().gobj()), reinterpret_cast<GdkEvent*>(&click));
  // A click closes the page with no result, so the route yields nullopt.
  EXPECT_EQ(closed_->result(), std::nullopt);
}

TEST_F(ImagePageTest, ShareOpensTheFileInItsApplication) {
  page_->shareButton().clicked();
  testing::waitUntil([this] { return !opener_->opened.empty(); });
  // Share opens the saved file itself and leaves the page open.
  EXPECT_EQ(opener_->openedFiles(), std::vector<std::string>{dir_ / "pic.png"});
  EXPECT_FALSE(closed_->done());
}

TEST_F(ImagePageTest, DismissingTheDeleteQuestionKeepsThePage) {
  page_->deleteButton().clicked();
  // Closing the delete question is a dismissal: nothing is deleted and both routes remain.
  testing::openDialog().close();
  testing::waitUntilDialogsClosed();
  EXPECT_FALSE(closed_->done());
  EXPECT_EQ(navigator_.routes(), (std::vector<std::string>{"/", "/image"}));
}

}  // namespace
}  // namespace tessel::view
