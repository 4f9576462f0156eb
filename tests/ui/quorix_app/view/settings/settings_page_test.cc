#include "quorix_app/view/settings/settings_page.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/r_nodes.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using tessel::testing::waitUntil;

// Counts the critical warnings the toolkit logs while it lives: each one is a call on a
// widget already taken apart.
class CriticalCounter {
 public:
  CriticalCounter() {
    for (const char* domain : domains) {
      handlers_.push_back(g_log_set_handler(domain, G_LOG_LEVEL_CRITICAL, count, &count_));
    }
  }
  ~CriticalCounter() {
    for (size_t index = 0; index < handlers_.size(); ++index) {
      g_log_remove_handler(domains[index], handlers_[index]);
    }
  }
  int count() const { return count_; }

 private:
  static constexpr std::array domains{"Gtk", "Handy", "GLib-GObject"};
  static void count(const char*, GLogLevelFlags, const char*, gpointer counter) {
    ++*static_cast<int*>(counter);
  }
  int count_ = 0;
  std::vector<guint> handlers_;
};

class SettingsPageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    tessel::runUntil(store::Stores::setting().themeMode().put(1));
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tessel::runUntil(store::Stores::setting().themeMode().put(1));
  }
};

TEST_F(SettingsPageTest, OpensOnTheAppTabFromTheButtonAndOnTheProfileTabFromTheChooser) {
  auto& page = openSettings(SettingsTab::app);
  page.bar().backButton().clicked();
  HomePage::shown()->titleBar().settingsButton().clicked();
  EXPECT_EQ(settings().shownTab(), SettingsTab::app);
  EXPECT_EQ(settings().bar().title(), tessel::l10n::LibL10n::current().setting());
  settings().bar().backButton().clicked();

  HomePage::shown()->titleBar().profileButton().clicked();
  Gtk::MessageDialog& chooser = tessel::testing::openDialogTitled(l10n::l10n.profile());
  tessel::testing::buttonLabelled(chooser, tessel::l10n::LibL10n::current().add()).clicked();
  waitUntil([this] {
    return dynamic_cast<SettingsPage*>(app_->navigator().get_visible_child()) != nullptr;
  });
  EXPECT_EQ(settings().shownTab(), SettingsTab::profile);
  // A link opens the screen without arguments: the first tab.
  settings().bar().backButton().clicked();
  app_->navigator().go(SettingsPage::route);
  EXPECT_EQ(settings().shownTab(), SettingsTab::app);
}

// As when the window closes with the screen open.
TEST_F(SettingsPageTest, IsTakenApartWithoutCallsOnItsSwitchers) {
  openSettings(SettingsTab::tool);
  const CriticalCounter criticals;
  window_.remove();
  app_.reset();
  EXPECT_EQ(criticals.count(), 0);
}

// Every tab in both themes, wide and narrow; a narrow window moves the tabs to the bottom.
TEST_F(SettingsPageTest, EveryTabInBothThemesWideAndNarrow) {
  openSettings(SettingsTab::app);
  for (const int64_t theme : {1, 2}) {
    tessel::runUntil(store::Stores::setting().themeMode().put(theme));
    tessel::RNodes::app().notify();
    for (const int width : {960, 400}) {
      resize(width, 720);
      // The title bar fades between the wide and the narrow switcher.
      tessel::testing::runFor(std::chrono::milliseconds(300));
      EXPECT_EQ(settings().switchesFromBottom(), width < 600) << width;
      for (SettingsTab tab : allSettingsTabs) {
        showTab(tab);
        EXPECT_EQ(settings().shownTab(), tab);
        tessel::testing::saveScreenshot(window_, std::string("settings_") + nameOf(tab) +
                                                     (theme == 1 ? "_light" : "_dark") +
                                                     (width > 600 ? "_wide" : "_narrow"));
      }
    }
  }
}

}  // namespace
}  // namespace quorix::view
