#include "quorix_app/view/settings/about_page.h"

#include <gtest/gtest.h>
#include <gtkmm/textview.h>
#include <handy.h>

#include "build_settings.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/pref_rows_driver.h"
#include "support/screenshot.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/file_bytes.h"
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
  // The opener is reached asynchronously after activation, so the test waits until it has recorded
  // something.
  tessel::testing::waitUntil([this] { return !opener_->opened.empty(); });
  // The document the build ships, opened where the program finds it.
  ASSERT_EQ(opener_->opened.size(), 1u);
  // The opener receives a file URI. g_filename_from_uri turns it into a local path and returns
  // null for any other kind of URI, and the assert then reports that URI.
  gchar* path = g_filename_from_uri(opener_->opened[0].c_str(), nullptr, nullptr);
  ASSERT_TRUE(path) << opener_->opened[0];
  const std::string document = tessel::readFileBytes(path);
  // The path comes from GLib and is freed with g_free once the file has been read.
  g_free(path);
  // Only the first 80 characters are printed when the heading does not match.
  EXPECT_TRUE(document.starts_with("# Quorix links")) << document.substr(0, 80);
  EXPECT_NE(document.find("/new"), std::string::npos);

  // The libraries come from the install list with the licences of their packages.
  const std::string handy = tessel::testing::subtitleOf(rowTitled(about, "libhandy-1"));
  // The row's subtitle holds the licence names from the package, LGPL for libhandy.
  EXPECT_NE(handy.find("LGPL"), std::string::npos) << handy;
  // rowTitled throws when no row has that title, so this only checks that the row exists.
  EXPECT_NO_THROW(rowTitled(about, "libwebkit2gtk-4.1"));

  const auto labels = tessel::testing::findAll<Gtk::Label>(about);
  auto shows = [&labels](const std::string& text) {
    return std::ranges::any_of(labels, [&](Gtk::Label* label) {
      return std::string(label->get_text()).find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(shows("Quorix v" + std::to_string(build_settings::buildNumber)));
  EXPECT_TRUE(shows(l10n::l10n.privacyTip()));
  // Expands the licence row so the screenshot shows the rows inside it.
  hdy_expander_row_set_expanded(
      HDY_EXPANDER_ROW(rowTitled(about, l10n::l10n.licenseMenuItem()).gobj()), TRUE);
  tessel::testing::runFor(std::chrono::milliseconds(300));
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_about_licences");
}

TEST_F(AboutPageTest, EachLibraryRowShowsItsWholeLicenceText) {
  openSettings(SettingsTab::about);
  auto& about = dynamic_cast<AboutPage&>(tab(SettingsTab::about));
  // The package's copyright file, not just the licence names the row has room for.
  const std::string whole = tessel::readFileBytes("/usr/share/doc/libsoup-3.0-dev/copyright");
  tessel::testing::activate(rowTitled(about, "libsoup-3.0"));
  Gtk::MessageDialog& dialog = tessel::testing::openDialogTitled("libsoup-3.0");
  const auto texts = tessel::testing::findAll<Gtk::TextView>(dialog);
  ASSERT_EQ(texts.size(), 1u);
  // The dialog holds a single text view whose text is the whole file, byte for byte.
  EXPECT_EQ(std::string(texts[0]->get_buffer()->get_text()), whole);
  // The text view is named after the library for assistive tools.
  EXPECT_EQ(std::string(texts[0]->get_accessible()->get_name()), "libsoup-3.0");
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "settings_about_licence_text");
  // The OK button is found by the library's own label in the current language.
  tessel::testing::buttonLabelled(dialog, tessel::l10n::LibL10n::current().ok()).clicked();
  tessel::testing::waitUntilDialogsClosed();
}

}  // namespace
}  // namespace quorix::view
