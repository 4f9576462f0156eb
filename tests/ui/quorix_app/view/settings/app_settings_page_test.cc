/*
 * Tests the app settings tab: language and theme choices that rebuild the app, the checks in the
 * colour editor, switches that write their settings at once, the version line of the update row,
 * and the rows left out where they would do nothing. SetUp fixes the locale to en and the theme
 * mode to 1 before the window is built, so every test starts from the same labels and the light
 * theme. TearDown stores an empty locale again once the window is gone.
 */
#include "quorix_app/view/settings/app_settings_page.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>

#include "build_settings.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/pref_rows_driver.h"
#include "support/screenshot.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/r_nodes.h"
#include "tessel/update/app_update.h"
#include "tessel/view/color_picker.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using tessel::testing::activate;
using tessel::testing::openDialogTitled;
using tessel::testing::pixelAt;
using tessel::testing::rowTitled;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;

class AppSettingsPageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    tessel::runUntil(settingStore().locale().put("en"));
    tessel::runUntil(settingStore().themeMode().put(1));
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tessel::runUntil(settingStore().locale().put(""));
  }
  // rowTitled throws tessel::Error when the tab has no row with that title, which the later tests
  // use to check that a row is absent.
  Gtk::ListBoxRow& row(const std::string& title) { return rowTitled(tab(SettingsTab::app), title); }
  // Runs the loop until the app has been rebuilt after a delayed notification.
  void waitForRebuild(const std::function<bool()>& rebuilt) {
    waitUntil(rebuilt);
    tessel::testing::waitUntilDrawn(window_);
  }
};

TEST_F(AppSettingsPageTest, ChoosingALanguageRelabelsTheAppWithoutARestart) {
  openSettings(SettingsTab::app);
  struct Case {
    int index;
    tessel::l10n::Locale locale;
  };
  // Indexes 0 and 8 of the picker are expected to be de and ru, and the stored locale check below
  // fails if the list order changes.
  for (const Case& c : {Case{0, tessel::l10n::Locale("de")}, Case{8, tessel::l10n::Locale("ru")}}) {
    SCOPED_TRACE(c.locale.toString());
    // The labels the rebuilt app should show in the chosen language.
    const auto lib = tessel::l10n::lookupLibLocalizations(c.locale);
    const auto app = l10n::lookupAppLocalizations(c.locale);
    // The row is found by its title in the current language, which changes after each pass.
    activate(rowTitled(tab(SettingsTab::app), tessel::l10n::LibL10n::current().language()));
    tessel::testing::pickItem(openDialogTitled(tessel::l10n::LibL10n::current().language()),
                              c.index);
    waitUntilDialogsClosed();
    // The title bar's text changes only once the app has been rebuilt in the new language.
    waitForRebuild([&] { return settings().bar().title() == lib.setting(); });
    EXPECT_EQ(settingStore().locale().get(), c.locale.toString());
    EXPECT_NO_THROW(rowTitled(tab(SettingsTab::app), app.autoCheckUpdate()));
    EXPECT_NO_THROW(rowTitled(tab(SettingsTab::profile), app.secretKey()));
    // Rows name the language and the theme mode in the chosen language, not by their codes.
    EXPECT_EQ(tessel::testing::valueOf(rowTitled(tab(SettingsTab::app), lib.language())),
              app.languageName() + " (" + c.locale.toString() + ")");
    const std::vector<std::string> modes = {lib.auto_(), lib.bright(), lib.dark()};
    EXPECT_EQ(tessel::testing::valueOf(rowTitled(tab(SettingsTab::app), app.themeMode())),
              modes.at(static_cast<size_t>(settingStore().themeMode().get())));
    tessel::testing::saveScreenshot(window_, "settings_app_" + c.locale.toString());
  }
  settings().bar().backButton().clicked();
  // The home page's tooltip is in the last language chosen, ru.
  EXPECT_EQ(HomePage::shown()->titleBar().settingsButton().get_tooltip_text(),
            tessel::l10n::lookupLibLocalizations(tessel::l10n::Locale("ru")).setting());
}

TEST_F(AppSettingsPageTest, ChoosingAThemeModeClosesTheScreenAndRepaintsTheApp) {
  openSettings(SettingsTab::app);
  // A pixel near the left edge, read in the light theme to compare with the dark one.
  const uint32_t light = pixelAt(window_, 5, 300);
  activate(row(l10n::l10n.themeMode()));
  Gtk::MessageDialog& picker = openDialogTitled(l10n::l10n.themeMode());
  // Item 2 is dark.
  tessel::testing::pickItem(picker, 2);
  waitUntilDialogsClosed();
  // Choosing a theme returns to the home route alone.
  EXPECT_EQ(app_->navigator().routes(), std::vector<std::string>{"/"});
  waitForRebuild([this] {
    return tessel::RNodes::dark().value() && !app_->navigator().get_transition_running();
  });
  EXPECT_EQ(settingStore().themeMode().get(), 2);
  EXPECT_NE(pixelAt(window_, 5, 300), light);
  EXPECT_EQ(pixelAt(window_, 5, 300), 0x000000u) << "the dark theme is pure black";
  // Storing mode 1 again and notifying the app node restores the light theme.
  tessel::runUntil(settingStore().themeMode().put(1));
  tessel::RNodes::app().notify();
}

TEST_F(AppSettingsPageTest, TheColourEditorStoresValidCodesOnly) {
  openSettings(SettingsTab::app);
  const int64_t seed = settingStore().themeColorSeed().get();
  // A code that is too short, empty, five digits long, eight digits long or written in full-width
  // letters is refused. A snack bar names the text, and the seed keeps its value.
  for (const std::string bad : {"#zz", "", "#12345", "#8b2252ff", "ＦＦＦＦＦＦ"}) {
    SCOPED_TRACE(bad);
    activate(row(l10n::l10n.themeColorSeed()));
    tessel::testing::answerInput(openDialogTitled(lib().select()), bad);
    waitUntilDialogsClosed();
    waitUntil([this] { return app_->snackBars().shown(); });
    EXPECT_EQ(app_->snackBars().text(), "Invalid color code: " + bad);
    EXPECT_EQ(settingStore().themeColorSeed().get(), seed);
  }

  activate(row(l10n::l10n.themeColorSeed()));
  Gtk::MessageDialog& editor = openDialogTitled(lib().select());
  auto& picker = *tessel::testing::findAll<tessel::view::ColorPicker>(editor).at(0);
  picker.slider(0).set_value(0x33);
  picker.slider(1).set_value(0x66);
  picker.slider(2).set_value(0x99);
  // The red, green and blue sliders set to 0x33, 0x66 and 0x99 give #336699 in the entry.
  EXPECT_EQ(tessel::testing::findAll<Gtk::Entry>(editor).at(0)->get_text(), "#336699");
  tessel::testing::buttonLabelled(editor, lib().ok()).clicked();
  // The colour is stored with full alpha, so 0x336699 becomes 0xFF336699.
  waitUntil([] { return settingStore().themeColorSeed().get() == 0xFF336699; });
  waitUntilDialogsClosed();
}

TEST_F(AppSettingsPageTest, RowsWriteTheirSettingsAtOnce) {
  openSettings(SettingsTab::app);
  // Setting genTitle to true first makes switching it off a real change.
  tessel::runUntil(settingStore().genTitle().put(true));
  auto& genTitle = row(l10n::l10n.genChatTitle());
  tessel::testing::findAll<Gtk::Switch>(genTitle).at(0)->set_active(false);
  waitUntil([] { return !settingStore().genTitle().get(); });

  // The beta switch also moves the update checker to the beta channel and back.
  for (const bool on : {true, false}) {
    tessel::testing::findAll<Gtk::Switch>(row(l10n::l10n.joinBeta())).at(0)->set_active(on);
    waitUntil([on] { return settingStore().joinBeta().get() == on; });
    // The beta switch also moves the update checker to the beta channel, and switching it off
    // moves it back to stable.
    EXPECT_EQ(tessel::update::AppUpdate::shared().chan(),
              on ? tessel::update::AppUpdateChan::beta : tessel::update::AppUpdateChan::stable);
  }
  // What answers show besides their text, and whether they tell the desktop: all on at first.
  for (const auto& [title, shown] :
       {std::pair{l10n::l10n.showReasoning(), settingStore().showReasoning()},
        std::pair{l10n::l10n.showUsage(), settingStore().showUsage()},
        std::pair{l10n::l10n.notifyAnswers(), settingStore().notifyAnswers()}}) {
    Gtk::Switch& toggle = *tessel::testing::findAll<Gtk::Switch>(row(title)).at(0);
    EXPECT_TRUE(toggle.get_active()) << title;
    toggle.set_active(false);
    waitUntil([&shown] { return !shown.get(); });
    toggle.set_active(true);
    waitUntil([&shown] { return shown.get(); });
  }

  // A desktop has a title bar to hide, and pulling past a chat's end switches chats here too.
  EXPECT_NO_THROW(row(lib().hideTitleBar()));
  Gtk::Switch& pull =
      *tessel::testing::findAll<Gtk::Switch>(row(l10n::l10n.scrollSwitchChat())).at(0);
  for (int flip = 0; flip < 2; ++flip) {
    pull.set_active(!pull.get_active());
    // Two flips return the switch to where it started, and each flip is checked against the store.
    waitUntil([&pull] { return settingStore().scrollSwitchChat().get() == pull.get_active(); });
  }

  // Inside the closed "more" row, as a person would find them after opening it.
  auto& saveErr = row(l10n::l10n.saveErrChat());
  const bool before = settingStore().saveErrChat().get();
  // Flips the switch away from its stored value, whichever that was.
  tessel::testing::findAll<Gtk::Switch>(saveErr).at(0)->set_active(!before);
  waitUntil([before] { return settingStore().saveErrChat().get() != before; });

  // The avatar keeps at most seven characters; an empty one changes nothing.
  const std::vector<std::pair<std::string, std::string>> avatars = {
      {"🦊", "🦊"}, {"", "🦊"}, {"abcdefghij", "abcdefg"}};
  // The ten characters abcdefghij are cut to the first seven, and the empty text leaves the fox
  // from the first entry in place.
  for (const auto& [typed, stored] : avatars) {
    activate(row(lib().name()));
    tessel::testing::answerInput(openDialogTitled(lib().name()), typed);
    waitUntilDialogsClosed();
    waitUntil([&stored] { return settingStore().avatar().get() == stored; });
    EXPECT_EQ(tessel::testing::valueOf(row(lib().name())), stored);
  }
}

TEST_F(AppSettingsPageTest, TheUpdateRowShowsTheVersionLine) {
  auto& newest = tessel::update::AppUpdateIface::newestBuild();
  // With no newest build known, the row offers a check.
  newest.setValue(std::nullopt);
  openSettings(SettingsTab::app);
  auto& update = row(l10n::l10n.autoCheckUpdate());
  EXPECT_EQ(tessel::testing::subtitleOf(update),
            l10n::l10n.current() + " v326, " + l10n::l10n.clickToCheck());
  newest.setValue(326);
  waitUntil([&] { return tessel::testing::subtitleOf(update) == lib().versionUpdated("326"); });
  newest.setValue(330);
  waitUntil([&] { return tessel::testing::subtitleOf(update) == lib().versionHasUpdate("330"); });
  // Resets the shared value for later tests.
  newest.setValue(std::nullopt);
}

// Rows whose setting would change nothing are not offered: updates come from the package
// manager in a build without an update source, and the route style and duplicate removal
// have no effect on this platform.
TEST_F(AppSettingsPageTest, OnlyRowsThatDoSomethingAreOffered) {
  auto& checker = tessel::update::AppUpdate::shared();
  // Kept so the real manifest URL can be put back at the end.
  const std::string source = build_settings::updateManifestUrl;
  const std::vector<std::string> updateRows = {l10n::l10n.autoCheckUpdate(),
                                               l10n::l10n.joinBeta()};
  for (const bool hasSource : {true, false}) {
    SCOPED_TRACE(hasSource);
    // An empty manifest URL leaves the build without an update source.
    checker.setManifestUrl(hasSource ? source : "");
    openSettings(SettingsTab::app);
    for (const std::string& title : updateRows) {
      if (hasSource) {
        EXPECT_NO_THROW(row(title)) << title;
      } else {
        EXPECT_THROW(row(title), tessel::Error) << title;
      }
    }
    for (const std::string& title :
         {"Cupertino " + l10n::l10n.route(), l10n::l10n.autoRmDupChat()}) {
      // Neither of these rows is offered, whether or not there is an update source.
      EXPECT_THROW(row(title), tessel::Error) << title;
    }
    // The window's bars are built once: the switch says when it applies.
    EXPECT_EQ(tessel::testing::subtitleOf(row(lib().hideTitleBar())), l10n::l10n.needRestart());
    if (!hasSource) {
      tessel::testing::waitUntilDrawn(window_);
      tessel::testing::saveScreenshot(window_, "settings_app_without_updates");
    }
    settings().bar().backButton().clicked();
    // Waits until the app is back at home before the next pass opens settings again.
    waitUntil([this] { return app_->navigator().routes() == std::vector<std::string>{"/"}; });
  }
  // Puts the build's manifest URL back for later tests.
  checker.setManifestUrl(source);
}

}  // namespace
}  // namespace quorix::view
