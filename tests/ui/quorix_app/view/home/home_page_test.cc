#include "quorix_app/view/home/home_page.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "quorix_app/app/my_app.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/res/migrations.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"

namespace quorix::view {
namespace {

using home::HomePageEnum;

// The app in a window as the runner shows it, its home page on screen.
class HomePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tessel::platform::Ports::provide<tessel::platform::AppSignals>(signals_);
    tessel::runUntil(tessel::store::PrefStore::set(
        "last_ver", tessel::store::Value(res::MigrationFns::currentBuild)));
    app_ = std::make_unique<app::MyApp>();
    window_.set_default_size(960, 640);
    window_.add(*app_);
    window_.show_all();
    tessel::testing::waitUntilDrawn(window_);
  }
  void TearDown() override {
    window_.remove();
    app_.reset();
    tessel::platform::Ports::remove<tessel::platform::AppSignals>();
  }

  HomePage& page() { return *HomePage::shown(); }
  // Resizes the window and waits for the layout to follow.
  void resize(int width) {
    window_.resize(width, 640);
    tessel::testing::waitUntil([&] { return page().get_allocated_width() == width; });
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(std::chrono::milliseconds(50));
  }
  // Where `widget` starts horizontally in the page.
  int leftOf(Gtk::Widget& widget) {
    int x = 0;
    int y = 0;
    widget.translate_coordinates(page(), 0, 0, x, y);
    return x;
  }

  std::shared_ptr<tessel::testing::FakeAppSignals> signals_ =
      std::make_shared<tessel::testing::FakeAppSignals>();
  Gtk::Window window_;
  std::unique_ptr<app::MyApp> app_;
};

TEST_F(HomePageTest, WideWindowsShowTheListBesideTheChatAndNarrowOnesOneAtATime) {
  struct Case {
    int width;
    bool wide;
    int inputBarLeft;
  };
  // The list takes 30 % of the width within 200 and 400 pixels; the bar sits under the chat
  // column when wide and spans the page when narrow.
  for (const Case& c : {Case{1600, true, 401}, Case{960, true, 289}, Case{640, true, 201},
                        Case{639, false, 0}, Case{400, false, 0}}) {
    SCOPED_TRACE(c.width);
    home::home().curPage.setValue(HomePageEnum::history);
    resize(c.width);
    EXPECT_EQ(home::home().isWide.value(), c.wide);
    EXPECT_EQ(home::home().curPage.value(), HomePageEnum::chat);
    EXPECT_TRUE(page().inputBar().get_mapped());
    EXPECT_EQ(leftOf(page().inputBar()), c.inputBarLeft);
  }
  tessel::testing::saveScreenshot(window_, "home_narrow");
  resize(960);
  tessel::testing::saveScreenshot(window_, "home_wide");
}

}  // namespace
}  // namespace quorix::view
