/*
 * Gives settings tests a fixture that opens the settings screen from the home page's title bar and
 * shows a chosen tab. The screen is looked up again on every call as the navigator's visible
 * child, and settings() throws when another screen is on top. showTab waits for the tab stack's
 * transition and a draw, and resize waits until the app has its new width, so the checks and
 * screenshots that follow see a settled layout.
 */
#pragma once

#include <gtkmm/stack.h>

#include "quorix_app/data/store/stores.h"
#include "quorix_app/view/home/home_page.h"
#include "quorix_app/view/settings/settings_page.h"
#include "support/app_window_test.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::testing {

// The app in a window with the settings screen open on one of its tabs.
class SettingsTest : public AppWindowTest {
 protected:
  static const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }
  static store::SettingStore& settingStore() { return store::Stores::setting(); }
  view::SettingsPage& openSettings(view::SettingsTab tab) {
    view::HomePage::shown()->titleBar().settingsButton().clicked();
    auto& page = settings();
    showTab(tab);
    return page;
  }
  // Shows `tab` and waits until it has stopped fading in.
  void showTab(view::SettingsTab tab) {
    settings().showTab(tab);
    // The tab page's parent is the stack whose transition fades the tab in.
    auto* tabs = dynamic_cast<Gtk::Stack*>(settings().tabPage(tab).get_parent());
    tessel::testing::waitUntil([tabs] { return !tabs->get_transition_running(); });
    tessel::testing::waitUntilDrawn(window_);
  }
  view::SettingsPage& settings() {
    auto* page = dynamic_cast<view::SettingsPage*>(app_->navigator().get_visible_child());
    if (!page) throw tessel::Error("the settings screen is not on top");
    return *page;
  }
  Gtk::Widget& tab(view::SettingsTab which) { return settings().tabPage(which); }
  void resize(int width, int height = 640) {
    window_.resize(width, height);
    // Waiting on the allocated width means the layout has taken the new size, not only been asked
    // for it.
    tessel::testing::waitUntil([&] { return app_->get_allocated_width() == width; });
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(std::chrono::milliseconds(50));
  }
};

}  // namespace quorix::testing
