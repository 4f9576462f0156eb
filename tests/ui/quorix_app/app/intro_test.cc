/*
 * Checks the first-run page of the app in a real window, as a new user meets it. SetUp stores the
 * current build as last_ver, introVer 0 and an English locale. Each test builds the app with start
 * and tears it down with stop; TearDown also calls stop, so a failed assertion still frees the
 * window. One test walks the page through a language change and Done, then expects a second start
 * to go straight to the home page. The other expects the update-check row only when a manifest URL
 * is set.
 */
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "build_settings.h"
#include "quorix_app/app/my_app.h"
#include "quorix_app/core/res/migrations.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/home_page.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/pref_rows_driver.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"
#include "tessel/update/app_update.h"
#include "tessel/view/intro_page.h"

namespace quorix::app {
namespace {

using tessel::testing::waitUntil;

// Starts of the app as a new user meets them: nothing seen yet.
class IntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tessel::platform::Ports::provide<tessel::platform::AppSignals>(signals_);
    tessel::runUntil(tessel::store::PrefStore::set(
        "last_ver", tessel::store::Value(res::MigrationFns::currentBuild)));
    tessel::runUntil(store::Stores::setting().introVer().put(0));
    tessel::runUntil(store::Stores::setting().locale().put("en"));
  }
  // stop runs first, so the app is gone before the locale is reset to empty.
  void TearDown() override {
    stop();
    tessel::runUntil(store::Stores::setting().locale().put(""));
    tessel::platform::Ports::remove<tessel::platform::AppSignals>();
  }
  void start() {
    app_ = std::make_unique<MyApp>();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(960, 640);
    window_->add(*app_);
    window_->show_all();
    tessel::testing::waitUntilDrawn(*window_);
  }
  // The app is detached from the window and destroyed before the window itself.
  void stop() {
    if (!window_) return;
    window_->remove();
    app_.reset();
    window_.reset();
  }
  // The page the navigator currently shows.
  Gtk::Widget* top() { return app_->navigator().get_visible_child(); }

  std::shared_ptr<tessel::testing::FakeAppSignals> signals_ =
      std::make_shared<tessel::testing::FakeAppSignals>();
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<MyApp> app_;
};

TEST_F(IntroTest, AFirstStartShowsTheSettingsPageUntilDoneThenHomeEveryTime) {
  start();
  auto* intro = dynamic_cast<tessel::view::IntroPage*>(top());
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->position(), "1 / 1");
  EXPECT_FALSE(intro->backButton().get_visible());
  EXPECT_FALSE(intro->nextButton().get_visible());
  EXPECT_TRUE(intro->doneButton().get_visible());
  tessel::testing::saveScreenshot(*window_, "intro_app_settings");

  // A language chosen here rebuilds the page in it, still the first-run page.
  const std::string language = tessel::l10n::LibL10n::current().language();
  // Picks the third item of the language dialog; the check below expects the page to be in Spanish
  // afterwards.
  tessel::testing::activate(tessel::testing::rowTitled(intro->page(0), language));
  tessel::testing::pickItem(tessel::testing::openDialogTitled(language), 2);
  tessel::testing::waitUntilDialogsClosed();
  const auto spanish = tessel::l10n::lookupLibLocalizations(tessel::l10n::Locale("es"));
  // Rebuilding puts a new IntroPage in place, so the wait is for a different page object, not for
  // any intro page.
  waitUntil([&] {
    auto* shown = dynamic_cast<tessel::view::IntroPage*>(top());
    return shown && shown != intro;
  });
  intro = dynamic_cast<tessel::view::IntroPage*>(top());
  EXPECT_NO_THROW(tessel::testing::rowTitled(intro->page(0), spanish.language()));
  tessel::testing::waitUntilDrawn(*window_);
  tessel::testing::saveScreenshot(*window_, "intro_app_settings_es");

  // Done stores the intro as seen; the next line waits for the home page before reading the stored
  // value.
  intro->doneButton().clicked();
  waitUntil([this] { return dynamic_cast<view::HomePage*>(top()) != nullptr; });
  EXPECT_EQ(store::Stores::setting().introVer().get(), 326);

  // The second start reads the stored introVer and skips the intro.
  stop();
  start();
  EXPECT_NE(dynamic_cast<view::HomePage*>(top()), nullptr);
}

// A build updated by its package manager does not offer to check for updates.
TEST_F(IntroTest, TheUpdateCheckIsOfferedOnlyByABuildWithAnUpdateSource) {
  auto& checker = tessel::update::AppUpdate::shared();
  // Both cases run in one test; SCOPED_TRACE marks which case a failure belongs to.
  for (const bool hasSource : {true, false}) {
    SCOPED_TRACE(hasSource);
    checker.setManifestUrl(hasSource ? build_settings::updateManifestUrl : "");
    start();
    auto* intro = dynamic_cast<tessel::view::IntroPage*>(top());
    ASSERT_NE(intro, nullptr);
    // rowTitled throws tessel::Error when no row has that title, which becomes false here.
    const bool offered = [&] {
      try {
        tessel::testing::rowTitled(intro->page(0), l10n::l10n.autoCheckUpdate());
        return true;
      } catch (const tessel::Error&) {
        return false;
      }
    }();
    EXPECT_EQ(offered, hasSource);
    stop();
  }
  // Restores the manifest URL for later tests, since the checker is shared.
  checker.setManifestUrl(build_settings::updateManifestUrl);
}

}  // namespace
}  // namespace quorix::app
