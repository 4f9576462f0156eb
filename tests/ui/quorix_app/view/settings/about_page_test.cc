#include "quorix_app/view/settings/about_page.h"

#include <gtest/gtest.h>
#include <handy.h>

#include "build_settings.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/pref_rows_driver.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using tessel::testing::rowTitled;

class AboutPageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener_);
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tessel::platform::Ports::remove<tessel::platform::UrlOpener>();
  }
  std::shared_ptr<tessel::testing::FakeUrlOpener> opener_ =
      std::make_shared<tessel::testing::FakeUrlOpener>();
};

TEST_F(AboutPageTest, OpensTheSchemeDocumentAndListsWhatTheAppIsBuiltFrom) {
  openSettings(SettingsTab::about);
  auto& about = dynamic_cast<AboutPage&>(tab(SettingsTab::about));
  tessel::testing::activate(about.schemeRow().widget());
  tessel::testing::waitUntil([this] { return !opener_->opened.empty(); });
  EXPECT_EQ(opener_->opened, std::vector<std::string>{build_settings::schemeDocUrl});

  // The libraries come from the install list with the licences of their packages.
  const std::string handy = tessel::testing::subtitleOf(rowTitled(about, "libhandy-1"));
  EXPECT_NE(handy.find("LGPL"), std::string::npos) << handy;
  EXPECT_NO_THROW(rowTitled(about, "libwebkit2gtk-4.1"));

  const auto labels = tessel::testing::findAll<Gtk::Label>(about);
  auto shows = [&labels](const std::string& text) {
    return std::ranges::any_of(labels, [&](Gtk::Label* label) {
      return std::string(label->get_text()).find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(shows("Quorix v" + std::to_string(build_settings::buildNumber)));
  EXPECT_TRUE(shows(l10n::l10n.privacyTip()));
  hdy_expander_row_set_expanded(
      HDY_EXPANDER_ROW(rowTitled(about, l10n::l10n.licenseMenuItem()).gobj()), TRUE);
  tessel::testing::runFor(std::chrono::milliseconds(300));
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_about_licences");
}

}  // namespace
}  // namespace quorix::view
