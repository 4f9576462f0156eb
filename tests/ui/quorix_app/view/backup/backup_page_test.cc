#include "quorix_app/view/backup/backup_page.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <handy.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/pref_rows_driver.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/webdav_server.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/paths.h"
#include "tessel/view/store_switch.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::testing::activate;
using tessel::testing::buttonLabelled;
using tessel::testing::openDialogTitled;
using tessel::testing::rowTitled;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;

class BackupPageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    tessel::runUntil(settingStore().locale().put("en"));
    for (auto property : {settingStore().webdavSync(), settingStore().icloudSync()}) {
      tessel::runUntil(property.put(false));
    }
    for (auto property :
         {settingStore().webdavUrl(), settingStore().webdavUser(), settingStore().webdavPwd()}) {
      tessel::runUntil(property.put(""));
    }
    tessel::platform::Ports::provide<tessel::platform::FileSelector>(selector_);
    tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener_);
    SettingsTest::SetUp();
    openSettings(SettingsTab::bak);
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tessel::platform::Ports::remove<tessel::platform::FileSelector>();
    tessel::platform::Ports::remove<tessel::platform::UrlOpener>();
  }
  Gtk::ListBoxRow& row(const std::string& title) { return rowTitled(tab(SettingsTab::bak), title); }
  BackupPage& page() { return dynamic_cast<BackupPage&>(tab(SettingsTab::bak)); }
  // A file the fake chooser hands over next.
  std::string pickFileHolding(const std::string& name, const std::string& text) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path) << text;
    selector_->chosen = path;
    return path;
  }
  std::string snackBarText() {
    waitUntil([&] { return app_->snackBars().shown(); });
    return app_->snackBars().text();
  }
  void expandAll() {
    for (auto* expander : tessel::testing::findAll<Gtk::ListBoxRow>(tab(SettingsTab::bak))) {
      if (HDY_IS_EXPANDER_ROW(expander->gobj())) {
        hdy_expander_row_set_expanded(HDY_EXPANDER_ROW(expander->gobj()), true);
      }
    }
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(std::chrono::milliseconds(300));
  }

  tessel::testing::TempDir dir_;
  std::shared_ptr<tessel::testing::FakeFileSelector> selector_ =
      std::make_shared<tessel::testing::FakeFileSelector>();
  std::shared_ptr<tessel::testing::FakeUrlOpener> opener_ =
      std::make_shared<tessel::testing::FakeUrlOpener>();
};

TEST_F(BackupPageTest, RowsStandInTheirOrderWithoutICloud) {
  std::vector<std::string> titles;
  for (auto* each : tessel::testing::findAll<Gtk::ListBoxRow>(tab(SettingsTab::bak))) {
    if (HDY_IS_PREFERENCES_ROW(each->gobj())) {
      titles.push_back(hdy_preferences_row_get_title(HDY_PREFERENCES_ROW(each->gobj())));
    }
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{l10n.attention(), "WebDAV", lib().setting(), l10n.auto_(),
                                      l10n.manual(), lib().file(), lib().backup(), lib().restore(),
                                      "ChatGPT Next Web", "OpenAI"}));
  expandAll();
  tessel::testing::saveScreenshot(window_, "settings_backup");
}

TEST_F(BackupPageTest, WebdavSyncTurnsOnOnlyWithALoginAndWithoutICloud) {
  struct Case {
    bool icloud;
    const char* url;
    std::string message;
  };
  for (const Case& c : {Case{true, "http://127.0.0.1:1/", l10n.syncConflict("iCloud", "WebDAV")},
                        Case{false, "", l10n.emptyFields(lib().setting())}}) {
    tessel::runUntil(settingStore().icloudSync().put(c.icloud));
    tessel::runUntil(settingStore().webdavUrl().put(c.url));
    tessel::runUntil(settingStore().webdavUser().put("u"));
    tessel::runUntil(settingStore().webdavPwd().put("p"));
    auto* toggle = tessel::testing::findAll<tessel::view::StoreSwitch>(row(l10n.auto_())).at(0);
    toggle->toggle().set_active(true);
    EXPECT_EQ(snackBarText(), c.message);
    tessel::testing::runFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(toggle->toggle().get_active());
    EXPECT_FALSE(settingStore().webdavSync().get());
  }
}

// The WebDAV dialog's field named `name`.
Gtk::Entry& field(Gtk::MessageDialog& dialog, const std::string& name) {
  for (Gtk::Entry* entry : tessel::testing::findAll<Gtk::Entry>(dialog)) {
    if (entry->get_name() == name) return *entry;
  }
  throw tessel::Error("no field " + name);
}

void fillWebdavDialog(Gtk::MessageDialog& dialog, const std::string& url, const std::string& user,
                      const std::string& password) {
  field(dialog, "url").set_text(url);
  field(dialog, "user").set_text(user);
  field(dialog, "password").set_text(password);
}

TEST_F(BackupPageTest, TheWebdavDialogStoresALoginOnlyOnceTheServerTakesIt) {
  const auto server =
      tessel::testing::WebdavServer::start(tessel::testing::WebdavServerKind::rclone);
  for (const auto& [url, password] : std::vector<std::pair<std::string, std::string>>{
           {"ftp://127.0.0.1/", server->password},
           {server->url(), "wrong"},
           {"http://127.0.0.1:1/", server->password}}) {
    SCOPED_TRACE(url + " " + password);
    activate(row(lib().setting()));
    Gtk::MessageDialog& dialog = openDialogTitled("WebDAV");
    fillWebdavDialog(dialog, url, server->user, password);
    buttonLabelled(dialog, lib().ok()).clicked();
    // The failure is shown, then the dialog comes back with what was typed.
    openDialogTitled(lib().fail()).response(Gtk::RESPONSE_DELETE_EVENT);
    Gtk::MessageDialog& again = openDialogTitled("WebDAV");
    EXPECT_EQ(field(again, "url").get_text(), url);
    EXPECT_EQ(field(again, "password").get_text(), password);
    again.response(Gtk::RESPONSE_DELETE_EVENT);
    waitUntilDialogsClosed();
    EXPECT_EQ(settingStore().webdavUrl().get(), "");
    EXPECT_EQ(settingStore().webdavPwd().get(), "");
  }

  activate(row(lib().setting()));
  Gtk::MessageDialog& dialog = openDialogTitled("WebDAV");
  fillWebdavDialog(dialog, server->url(), server->user, server->password);
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "backup_webdav_dialog");
  buttonLabelled(dialog, lib().ok()).clicked();
  EXPECT_EQ(snackBarText(), lib().success());
  waitUntilDialogsClosed();
  EXPECT_EQ(settingStore().webdavUrl().get(), server->url());
  EXPECT_EQ(settingStore().webdavUser().get(), server->user);
  EXPECT_EQ(settingStore().webdavPwd().get(), server->password);
}

TEST_F(BackupPageTest, AnImportSaysWhatItFoundAndTheHomeScreenShowsTheChats) {
  pickFileHolding("next.json", R"({"chat-next-web-store": {"sessions": [
      {"topic": "Lisbon trip", "messages": [
        {"role": "user", "content": "Where to?", "date": "3/9/2024, 2:05:59 PM"},
        {"role": "assistant", "content": "Lisbon.", "date": "9.3.2024, 14:06:01"}]},
      {"topic": "Broken", "messages": [{"role": "function", "content": "x", "date": "?"}]}]}})");
  activate(row("ChatGPT Next Web"));
  Gtk::MessageDialog& confirm = openDialogTitled(l10n.attention());
  const std::string text = confirm.property_secondary_text().get_value();
  EXPECT_NE(text.find(l10n.importFound("1", "2")), std::string::npos) << text;
  EXPECT_NE(text.find("Broken: role: function"), std::string::npos) << text;
  tessel::testing::waitUntilDrawn(confirm);
  tessel::testing::saveScreenshot(confirm, "backup_import_confirmation");
  buttonLabelled(confirm, lib().restore()).clicked();
  EXPECT_EQ(snackBarText(), lib().success());
  bool shown = false;
  for (const auto& [id, chat] : home::home().allHistories.entries()) {
    shown = shown || (chat->name == "Lisbon trip" && chat->items->size() == 2);
  }
  EXPECT_TRUE(shown);
}

TEST_F(BackupPageTest, RestoreRefusesAnotherVersionAndExportIsForTheOwnerOnly) {
  activate(row(lib().backup()));
  waitUntil([&] { return !opener_->runs.empty(); });
  EXPECT_EQ(opener_->runs.back().back(), tessel::Paths::bak());
  struct stat status {};
  ASSERT_EQ(stat(tessel::Paths::bak().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  pickFileHolding("old.json", R"({"version": 1, "history": []})");
  activate(row(lib().restore()));
  EXPECT_EQ(snackBarText(), "Backup version not match");

  pickFileHolding("damaged.json", R"({"version": 2, "history": [)");
  activate(row(lib().restore()));
  Gtk::MessageDialog& error = openDialogTitled(lib().fail());
  error.response(Gtk::RESPONSE_DELETE_EVENT);
  waitUntilDialogsClosed();
}

}  // namespace
}  // namespace quorix::view
