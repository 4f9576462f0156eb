/*
 * Exercises the backup tab of the settings screen, along with the pieces behind it: import,
 * export, restore, safety copies, WebDAV login and sync, and the text shown for sync failures.
 * Each BackupPageTest first resets the setting store: locale "en", both sync flags off and an
 * empty WebDAV login. It also installs a fake file selector and URL opener and deletes leftover
 * chats and safety copies, and only then opens the settings window on the bak tab. Tests act
 * through rows, dialogs and snack bars, then check the store, the home screen's list or files on
 * disk. Sync tests start a local WebdavServer and drive a SyncMachine, whose run output lists the
 * chat ids it holds. SyncFailureBarTest separately checks the home page's bar that shows
 * BakSync::lastFailure.
 */
#include "quorix_app/view/backup/backup_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <handy.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/backup/bak_sync.h"
#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/core/backup/sync_failure_text.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/backup/restore_choice.h"
#include "quorix_app/view/home/history_page.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/pref_rows_driver.h"
#include "support/screenshot.h"
#include "support/sync_machine.h"
#include "support/temp_dir.h"
#include "support/webdav_server.h"
#include "tessel/async/with_timeout.h"
#include "tessel/http/http_client.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/funcs.h"
#include "tessel/node/r_nodes.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/sync/webdav_client.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"
#include "tessel/view/error_view.h"
#include "tessel/view/store_switch.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::testing::activate;
using tessel::testing::buttonLabelled;
using tessel::testing::openDialogTitled;
using tessel::testing::rowTitled;
using tessel::testing::subtitleOf;
using tessel::testing::SyncMachine;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;
using tessel::testing::WebdavServer;

// The title of the question that restoring the backup file at `path` asks.
std::string restoreQuestionFor(const std::filesystem::path& path) {
  // The page builds the question's title from the backup's lastModTime. Reading the same file here
  // yields the exact title to look for.
  const auto backup = backup::Backup::fromJsonString(tessel::readFileBytes(path));
  return l10n.restoreBackupOf(tessel::localDateTimeText(backup.lastModTime));
}

// The button under `root`, its containers' internals included, that a screen reader calls
// `name`.
GtkButton* findButtonNamed(GtkWidget* root, const std::string& name) {
  // The name compared is the accessible name, so this also finds icon-only buttons that carry no
  // label.
  if (GTK_IS_BUTTON(root) && atk_object_get_name(gtk_widget_get_accessible(root)) == name) {
    return GTK_BUTTON(root);
  }
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  // The pair carries both the wanted name and the result through the C callback's gpointer.
  std::pair<const std::string*, GtkButton*> search{&name, nullptr};
  // gtk_container_forall, unlike foreach, also visits internal children, such as the buttons
  // inside libhandy rows.
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto& [wanted, found] = *static_cast<std::pair<const std::string*, GtkButton*>*>(data);
        // Once a match is found, later siblings are no longer searched. The first match in
        // visiting order wins.
        if (!found) found = findButtonNamed(child, *wanted);
      },
      &search);
  return search.second;
}

Gtk::Button& buttonNamed(Gtk::Widget& root, const std::string& name) {
  GtkButton* found = findButtonNamed(GTK_WIDGET(root.gobj()), name);
  if (!found) throw tessel::Error("no button named " + name);
  // Glib::wrap returns the gtkmm wrapper for the found C widget.
  return *Glib::wrap(found);
}

class BackupPageTest : public testing::SettingsTest {
 protected:
  // Everything that shapes the page is reset before SettingsTest::SetUp builds the window. The
  // page then reads these values when it is first built.
  void SetUp() override {
    tessel::runUntil(settingStore().locale().put("en"));
    for (auto property : {settingStore().webdavSync(), settingStore().icloudSync()}) {
      tessel::runUntil(property.put(false));
    }
    for (auto property :
         {settingStore().webdavUrl(), settingStore().webdavUser(), settingStore().webdavPwd()}) {
      tessel::runUntil(property.put(""));
    }
    // The fakes are registered as the platform ports, so choosing a file and opening a URL need no
    // desktop. A test can still swap the selector through useFileChooser.
    tessel::platform::Ports::provide<tessel::platform::FileSelector>(selector_);
    tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener_);
    // The tests count the chats they make, so no help chat is offered.
    tessel::runUntil(settingStore().initHelpShown().put(true));
    // Earlier tests leave chats and the copies their merges took behind.
    for (const auto& [id, chat] : store::Stores::history().fetchAll()) {
      // Each stored chat is removed by id, so tests that count chats or list them in order start
      // from an empty history.
      tessel::runUntil(store::Stores::history().remove(id));
    }
    // Old safety copies would otherwise show as rows and break the checks on the "no safety
    // copies" row.
    for (const backup::SafetyCopy& copy : backup::listSafetyCopies(tessel::Paths::doc())) {
      std::filesystem::remove(copy.path);
    }
    SettingsTest::SetUp();
    openSettings(SettingsTab::bak);
  }
  void TearDown() override {
    // The window is torn down first, before its ports are taken away.
    SettingsTest::TearDown();
    tessel::platform::Ports::remove<tessel::platform::FileSelector>();
    tessel::platform::Ports::remove<tessel::platform::UrlOpener>();
  }
  Gtk::ListBoxRow& row(const std::string& title) { return rowTitled(tab(SettingsTab::bak), title); }
  // The row titled `title`, once the page shows one; the safety copies come from a worker.
  Gtk::ListBoxRow& rowOnceListed(const std::string& title) {
    // The title is checked only on libhandy preference rows, since other ListBoxRows have no
    // title. The final lookup uses row(), which throws when a title is missing.
    waitUntil([&] {
      for (auto* each : tessel::testing::findAll<Gtk::ListBoxRow>(tab(SettingsTab::bak))) {
        if (HDY_IS_PREFERENCES_ROW(each->gobj()) &&
            hdy_preferences_row_get_title(HDY_PREFERENCES_ROW(each->gobj())) == title) {
          return true;
        }
      }
      return false;
    });
    return row(title);
  }
  BackupPage& page() { return dynamic_cast<BackupPage&>(tab(SettingsTab::bak)); }
  // A file the fake chooser hands over next.
  std::string pickFileHolding(const std::string& name, const std::string& text) {
    const std::string path = (dir_.path() / name).string();
    // The file is written before chosen is set, so it already exists when the page opens it.
    std::ofstream(path) << text;
    selector_->chosen = path;
    return path;
  }
  std::string snackBarText() {
    // Waits until a snack bar is up, since some results are reported only after background work.
    waitUntil([&] { return app_->snackBars().shown(); });
    return app_->snackBars().text();
  }
  void expandAll() {
    for (auto* expander : tessel::testing::findAll<Gtk::ListBoxRow>(tab(SettingsTab::bak))) {
      // Only expander rows are opened; other rows are left as they are.
      if (HDY_IS_EXPANDER_ROW(expander->gobj())) {
        hdy_expander_row_set_expanded(HDY_EXPANDER_ROW(expander->gobj()), true);
      }
    }
    tessel::testing::waitUntilDrawn(window_);
    // After drawing, the 300 ms pause gives the opened rows time to settle before sizes are
    // measured or screenshots taken.
    tessel::testing::runFor(std::chrono::milliseconds(300));
  }

  // Sets the stored WebDAV login to `server`'s, as the WebDAV dialog would.
  void signInTo(const WebdavServer& server) {
    // Writing the store directly skips the dialog's check against the server.
    tessel::runUntil(settingStore().webdavUrl().put(server.url()));
    tessel::runUntil(settingStore().webdavUser().put(WebdavServer::user));
    tessel::runUntil(settingStore().webdavPwd().put(WebdavServer::password));
  }
  // A chat made on this machine, named as its id.
  void addChat(const std::string& id) {
    // The chat carries one user message whose text is its id. Sync output and home lists can
    // therefore be compared by id alone.
    auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
    chat->id = id;
    chat->name = id;
    chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, id));
    tessel::runUntil(store::Stores::history().put(chat));
    // The chat goes straight into the store and not through the home screen. home::afterRestore is
    // called afterwards, as after a restore.
    home::afterRestore();
  }
  // The names the home screen lists, once the settings screen has closed.
  std::set<std::string> listedChats() {
    // The home list is read only once the settings page is gone and no transition is running.
    // Otherwise the row list could be from before the change.
    waitUntil([&] {
      return !dynamic_cast<SettingsPage*>(app_->navigator().get_visible_child()) &&
             !app_->navigator().get_transition_running();
    });
    tessel::testing::waitUntilDrawn(window_);
    HistoryPage* list = HistoryPage::onScreen();
    // A set sorts the titles and merges duplicates. ElementsAre on it therefore checks the sorted
    // order of distinct names.
    std::set<std::string> names;
    for (size_t index = 0; index < list->list().count(); ++index) {
      names.insert(list->rowAt(index)->title());
    }
    return names;
  }
  // Picks the backup file at `path` for File → Restore; the question it asks, on screen.
  Gtk::MessageDialog& restoreFile(const std::filesystem::path& path) {
    selector_->chosen = path.string();
    // Setting chosen first means the Restore row's file pick returns this path. The page then asks
    // its merge-or-replace question.
    activate(row(lib().restore()));
    return openDialogTitled(restoreQuestionFor(path));
  }
  // Another machine's export holding the chats `first` and `second`.
  std::filesystem::path exportFromAnotherMachine() {
    // The other machine's script adds chats "first" and "second" and exports. The backup file is
    // left in its data directory under Paths::bakName().
    other_.run("add:first add:second export");
    return other_.dataDir() / tessel::Paths::bakName();
  }
  // The desktop's chooser in place of the scripted one.
  void useFileChooser() { tessel::platform::gtk::registerFileSelector({GTK_WIDGET(app_->gobj())}); }
  Gtk::Button& manualButton(const std::string& label) {
    return buttonLabelled(page().manualTransfer(), label);
  }
  tessel::view::StoreSwitch& syncSwitch() {
    // The switch sits inside the row titled l10n.auto_(). at(0) throws when the row holds none.
    return *tessel::testing::findAll<tessel::view::StoreSwitch>(row(l10n.auto_())).at(0);
  }

  // The temporary directory holds the files the tests pick or save.
  tessel::testing::TempDir dir_;
  const SyncMachine other_{"http://127.0.0.1:9/"};
  std::shared_ptr<tessel::testing::FakeFileSelector> selector_ =
      std::make_shared<tessel::testing::FakeFileSelector>();
  std::shared_ptr<tessel::testing::FakeUrlOpener> opener_ =
      std::make_shared<tessel::testing::FakeUrlOpener>();
};

TEST_F(BackupPageTest, RowsStandInTheirOrderWithoutICloud) {
  // The safety-copy list is filled by a worker. Waiting for its empty-state row keeps the title
  // list from being read early.
  rowOnceListed(l10n.noSafetyCopies());
  std::vector<std::string> titles;
  for (auto* each : tessel::testing::findAll<Gtk::ListBoxRow>(tab(SettingsTab::bak))) {
    if (HDY_IS_PREFERENCES_ROW(each->gobj())) {
      titles.push_back(hdy_preferences_row_get_title(HDY_PREFERENCES_ROW(each->gobj())));
    }
  }
  // The expected order has no row for the second cloud sync; the page shows it without one.
  EXPECT_EQ(titles,
            (std::vector<std::string>{l10n.attention(), "WebDAV", lib().setting(), l10n.auto_(),
                                      l10n.manual(), lib().file(), lib().backup(), lib().restore(),
                                      l10n.noSafetyCopies(), "ChatGPT Next Web", "OpenAI"}));
  expandAll();
  tessel::testing::saveScreenshot(window_, "settings_backup");
}

// The labels on screen under `root`, those inside libhandy's rows included.
std::vector<GtkLabel*> labelsIn(GtkWidget* root) {
  std::vector<GtkLabel*> labels;
  // An unmapped widget and everything beneath it are skipped. Hidden labels cannot be cut short on
  // screen.
  if (!gtk_widget_get_mapped(root)) return labels;
  if (GTK_IS_LABEL(root)) labels.push_back(GTK_LABEL(root));
  if (GTK_IS_CONTAINER(root)) {
    // forall reaches the labels that libhandy rows keep as internal children.
    // gtk_container_foreach would miss them.
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* child, gpointer found) {
          auto& all = *static_cast<std::vector<GtkLabel*>*>(found);
          for (GtkLabel* label : labelsIn(child)) all.push_back(label);
        },
        &labels);
  }
  return labels;
}

// Open cards fit a narrow window in the languages with the longest texts: no row runs past
// the page's edge and no text is cut short.
TEST_F(BackupPageTest, OpenCardsFitANarrowWindow) {
  struct Case {
    const char* locale;
    int64_t theme;
  };
  // The three locales are paired with light or dark themes. For ru, mode 2 at width 400 gives the
  // screenshot "settings_backup_open_ru_dark_narrow".
  for (const Case& c : {Case{"en", 1}, Case{"ru", 2}, Case{"de", 1}}) {
    tessel::runUntil(settingStore().locale().put(c.locale));
    tessel::runUntil(settingStore().themeMode().put(c.theme));
    // The notify makes the page pick up the new locale and theme before it is measured.
    tessel::RNodes::app().notify();
    for (const int width : {400, 960}) {
      SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(width));
      resize(width, 720);
      showTab(SettingsTab::bak);
      expandAll();
      Gtk::Widget& shown = tab(SettingsTab::bak);
      for (auto* each : tessel::testing::findAll<Gtk::ListBoxRow>(shown)) {
        if (!each->get_mapped()) continue;
        int right = 0, ignored = 0;
        // The row's right edge is mapped into the tab's coordinates and must not pass the tab's
        // width.
        each->translate_coordinates(shown, each->get_allocated_width(), 0, right, ignored);
        EXPECT_LE(right, shown.get_allocated_width());
      }
      for (GtkLabel* label : labelsIn(GTK_WIDGET(shown.gobj()))) {
        // An ellipsized layout means the label's text was cut short to fit.
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(label)))
            << gtk_label_get_text(label);
      }
      tessel::testing::saveScreenshot(window_, std::string("settings_backup_open_") + c.locale +
                                                   (c.theme == 1 ? "_light" : "_dark") +
                                                   (width < 600 ? "_narrow" : "_wide"));
    }
  }
}

TEST_F(BackupPageTest, WebdavSyncTurnsOnOnlyWithALoginAndWithoutICloud) {
  struct Case {
    bool icloud;
    const char* url;
    std::string message;
  };
  // The first case holds both a login and the other sync flag, so the two syncs conflict. The
  // second has an empty URL, so the login is incomplete.
  for (const Case& c : {Case{true, "http://127.0.0.1:1/", l10n.syncConflict("iCloud", "WebDAV")},
                        Case{false, "", l10n.emptyFields(lib().setting())}}) {
    tessel::runUntil(settingStore().icloudSync().put(c.icloud));
    tessel::runUntil(settingStore().webdavUrl().put(c.url));
    tessel::runUntil(settingStore().webdavUser().put("u"));
    tessel::runUntil(settingStore().webdavPwd().put("p"));
    syncSwitch().toggle().set_active(true);
    EXPECT_EQ(snackBarText(), c.message);
    // The short pause lets the switch spring back before its state is checked. Both the toggle and
    // the stored flag must end up off.
    tessel::testing::runFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(syncSwitch().toggle().get_active());
    EXPECT_FALSE(settingStore().webdavSync().get());
  }
}

// The WebDAV dialog's field named `name`.
Gtk::Entry& field(Gtk::MessageDialog& dialog, const std::string& name) {
  // The dialog's entries are found by widget name: "url", "user" and "password".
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
  // Each pair fails in a different way: a URL with a non-http scheme, the right server with a
  // wrong password, and a third address. None of them may reach the store.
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
    // Both fields stay empty after every failed attempt; only a login the server accepts is
    // stored.
    EXPECT_EQ(settingStore().webdavUrl().get(), "");
    EXPECT_EQ(settingStore().webdavPwd().get(), "");
  }

  activate(row(lib().setting()));
  Gtk::MessageDialog& dialog = openDialogTitled("WebDAV");
  fillWebdavDialog(dialog, server->url(), server->user, server->password);
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "backup_webdav_dialog");
  buttonLabelled(dialog, lib().ok()).clicked();
  // Only with the server's real credentials does the dialog report success and store all three
  // values.
  EXPECT_EQ(snackBarText(), lib().success());
  waitUntilDialogsClosed();
  EXPECT_EQ(settingStore().webdavUrl().get(), server->url());
  EXPECT_EQ(settingStore().webdavUser().get(), server->user);
  EXPECT_EQ(settingStore().webdavPwd().get(), server->password);
}

TEST_F(BackupPageTest, AnImportSaysWhatItFoundAndTheHomeScreenShowsTheChats) {
  useFileChooser();
  // The first session's two messages use two different date formats, and both are read. The second
  // session has an unsupported role, so the report counts one chat and names the skipped one with
  // its reason.
  const std::string exported =
      pickFileHolding("next.json", R"({"chat-next-web-store": {"sessions": [
      {"topic": "Lisbon trip", "messages": [
        {"role": "user", "content": "Where to?", "date": "3/9/2024, 2:05:59 PM"},
        {"role": "assistant", "content": "Lisbon.", "date": "9.3.2024, 14:06:01"}]},
      {"topic": "Broken", "messages": [{"role": "function", "content": "x", "date": "?"}]}]}})");
  activate(row("ChatGPT Next Web"));
  tessel::testing::chooseFile(exported);
  Gtk::MessageDialog& confirm = openDialogTitled(l10n.attention());
  const std::string text = confirm.property_secondary_text().get_value();
  EXPECT_NE(text.find("1 chat, 2 messages"), std::string::npos) << text;
  EXPECT_NE(text.find("Broken: role: function"), std::string::npos) << text;
  tessel::testing::waitUntilDrawn(confirm);
  tessel::testing::saveScreenshot(confirm, "backup_import_confirmation");
  buttonLabelled(confirm, lib().restore()).clicked();
  // importResult("1", "0") is the report for one chat added.
  EXPECT_EQ(snackBarText(), l10n.importResult("1", "0"));
  bool shown = false;
  for (const auto& [id, chat] : home::home().allHistories.entries()) {
    // The imported chat must reach the home state under its topic, with both messages.
    shown = shown || (chat->name == "Lisbon trip" && chat->items->size() == 2);
  }
  EXPECT_TRUE(shown);

  // Another app's file says which export was expected, not how the reader failed.
  activate(row("ChatGPT Next Web"));
  // An empty JSON array is not the expected export's layout. The single error view names the
  // expected export instead of a parser message.
  tessel::testing::chooseFile(pickFileHolding("conversations.json", "[]"));
  Gtk::MessageDialog& refused = openDialogTitled(lib().fail());
  const auto shownText = tessel::testing::findAll<tessel::view::ErrorView>(refused);
  ASSERT_EQ(shownText.size(), 1u);
  EXPECT_EQ(shownText[0]->text(), l10n.notNextWebExport());
  tessel::testing::waitUntilDrawn(refused);
  tessel::testing::saveScreenshot(refused, "backup_import_wrong_file");
  refused.response(Gtk::RESPONSE_DELETE_EVENT);
  waitUntilDialogsClosed();
}

TEST_F(BackupPageTest, ManualTransfersCarryTheChatsToAnotherMachineAndBack) {
  const auto server =
      tessel::testing::WebdavServer::start(tessel::testing::WebdavServerKind::rclone);
  signInTo(*server);
  addChat("here");
  expandAll();
  // The upload puts this machine's "here" on the server. The other machine's syncs then merge it
  // with its own "there".
  manualButton(lib().backup()).clicked();
  EXPECT_EQ(snackBarText(), lib().success());

  const SyncMachine other(server->url());
  EXPECT_EQ(other.run("sync add:there sync"), "here there \n");

  manualButton(lib().restore()).clicked();
  // The spinner stands in for the buttons until the download ends.
  waitUntil([&] { return page().manualTransfer().get_visible_child_name() == "busy"; });
  tessel::testing::pickItem(openDialogTitled(lib().select()), 0);
  // Like a file, the server's backup is merged only once the person says so.
  const auto remote = server->davDir() / "quorix" / tessel::Paths::bakName();
  // The question's title is built from the remote file. Merging keeps "here" and adds "there".
  buttonLabelled(openDialogTitled(restoreQuestionFor(remote)), l10n.merge()).clicked();
  EXPECT_THAT(listedChats(), ::testing::ElementsAre("here", "there"));
  // Told before the screen closed, in place of the upload's message.
  EXPECT_EQ(app_->snackBars().text(), mergeReportText({.added = 1}));
}

TEST_F(BackupPageTest, TheSyncSwitchTakesTheOtherMachinesChatsAndSendsTheLastStateOff) {
  const auto server =
      tessel::testing::WebdavServer::start(tessel::testing::WebdavServerKind::rclone);
  const SyncMachine other(server->url());
  // The other machine puts "there" on the server before this window signs in. Turning the switch
  // on must therefore pull it into the home state.
  other.run("add:there sync");
  signInTo(*server);

  syncSwitch().toggle().set_active(true);
  waitUntil([] { return home::home().allHistories.find("there") != nullptr; });
  EXPECT_TRUE(settingStore().webdavSync().get());

  addChat("here");
  // Time passes: the next sync is not held back by the last one.
  tessel::Funcs::startTimeMap().erase("SyncIface.sync");
  syncSwitch().toggle().set_active(false);
  const std::filesystem::path remote = server->davDir() / "quorix" / tessel::Paths::bakName();
  // Switching off uploads a last time. The test waits until the server file holds the id "here"
  // before the other machine syncs.
  waitUntil(
      [&] { return tessel::readFileBytes(remote).find(R"("id":"here")") != std::string::npos; });
  EXPECT_EQ(other.run("sync"), "here there \n");
}

// Another machine syncing through Apache while this window does: nothing made on either side is
// lost at any step, whatever the order of syncs.
TEST_F(BackupPageTest, TwoMachinesSyncingInAnyOrderLoseNoChat) {
  const auto server = WebdavServer::start(tessel::testing::WebdavServerKind::apacheBasic);
  const std::filesystem::path remote = server->davDir() / "quorix" / tessel::Paths::bakName();
  // Each sync here first clears the throttle, then waits until the server file holds the given id.
  // The 50 ms pause lets the sync finish before the other machine runs.
  const auto syncHere = [&](const std::string& uploaded) {
    tessel::Funcs::startTimeMap().erase("SyncIface.sync");
    backup::BakSync::shared().sync();
    waitUntil([&] {
      return tessel::readFileBytes(remote).find(R"("id":")" + uploaded + "\"") != std::string::npos;
    });
    tessel::testing::runFor(std::chrono::milliseconds(50));
  };
  const SyncMachine other(server->url());
  other.run("add:a1 add:a2 add:a3 sync");
  // This fresh installation, past its first-run page, switches sync on.
  signInTo(*server);
  syncSwitch().toggle().set_active(true);
  waitUntil([] { return home::home().allHistories.find("a3") != nullptr; });

  addChat("b1");
  syncHere("b1");
  EXPECT_EQ(other.run("sync"), "a1 a2 a3 b1 \n");

  // Both make a chat without syncing in between; then the other, this, the other sync.
  other.run("add:a4");
  addChat("b2");
  other.run("sync");
  syncHere("b2");
  EXPECT_EQ(other.run("sync"), "a1 a2 a3 a4 b1 b2 \n");
  for (const char* id : {"a1", "a2", "a3", "a4", "b1", "b2"}) {
    EXPECT_TRUE(home::home().allHistories.contains(id)) << id;
  }
  // None of the syncs may leave a failure behind.
  EXPECT_FALSE(backup::BakSync::lastFailure().value());
}

TEST_F(BackupPageTest, AnExportFromAnotherMachineRestoresIntoAnEmptyDataDirectory) {
  const SyncMachine other("http://127.0.0.1:9/");
  other.run("add:first add:second export");
  useFileChooser();
  activate(row(lib().restore()));
  tessel::testing::chooseFile(other.dataDir() / tessel::Paths::bakName());
  buttonLabelled(openDialogTitled(restoreQuestionFor(other.dataDir() / tessel::Paths::bakName())),
                 l10n.merge())
      .clicked();
  // A merge keeps the new installation's unsaved first chat on screen beside them.
  EXPECT_THAT(listedChats(), ::testing::IsSupersetOf({"first", "second"}));
  EXPECT_EQ(store::Stores::history().fetchAll().size(), 2u);
}

TEST_F(BackupPageTest, SaveAsWritesTheBackupWhereThePersonChoosesForThemOnly) {
  addChat("kept");
  useFileChooser();
  buttonLabelled(row(lib().backup()), l10n.saveAs()).clicked();
  const std::filesystem::path chosen = dir_.path() / "mine.json";
  tessel::testing::chooseFile(chosen);
  EXPECT_EQ(snackBarText(), lib().success());
  struct stat status {};
  ASSERT_EQ(stat(chosen.c_str(), &status), 0);
  // The chosen file is readable and writable by its owner only (mode 0600).
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_NE(tessel::readFileBytes(chosen).find(R"("id":"kept")"), std::string::npos);
}

TEST_F(BackupPageTest, AnExportNothingOpensIsSaidAndItsPathOfferedForCopying) {
  auto clipboard = std::make_shared<tessel::testing::FakeClipboard>();
  // The clipboard port is provided for this test alone and removed at its end. The opener is set
  // to fail, so the export cannot be shown in another app.
  tessel::platform::Ports::provide<tessel::platform::Clipboard>(clipboard);
  opener_->failOpens = true;
  activate(row(lib().backup()));
  EXPECT_EQ(snackBarText(), lib().noAppForFile());
  tessel::testing::waitUntilDialogsClosed();
  // Once the message has slid in.
  tessel::testing::runFor(std::chrono::milliseconds(400));
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "backup_export_not_opened");
  tessel::testing::buttonNamed(app_->snackBars(), lib().copy()).clicked();
  waitUntil([&] { return !clipboard->texts.empty(); });
  // The copied text is the export's path, so it can be found without an app to open it.
  EXPECT_EQ(clipboard->texts, std::vector<std::string>{tessel::Paths::bak()});
  tessel::platform::Ports::remove<tessel::platform::Clipboard>();
}

TEST_F(BackupPageTest, RestoreRefusesAnotherVersionAndExportIsForTheOwnerOnly) {
  activate(row(lib().backup()));
  // The export is opened through the URL opener. Its last opened file is the export path, which
  // must be readable by its owner only.
  waitUntil([&] { return !opener_->opened.empty(); });
  EXPECT_EQ(opener_->openedFiles().back(), tessel::Paths::bak());
  struct stat status {};
  ASSERT_EQ(stat(tessel::Paths::bak().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // A valid file with version 1 is refused in a snack bar naming the version mismatch.
  pickFileHolding("old.json", R"({"version": 1, "history": []})");
  activate(row(lib().restore()));
  EXPECT_EQ(snackBarText(), l10n.backupVersionNotMatch());

  // Version 2 with cut-off JSON gets past the version step but fails to parse, and a failure
  // dialog appears.
  pickFileHolding("damaged.json", R"({"version": 2, "history": [)");
  activate(row(lib().restore()));
  Gtk::MessageDialog& error = openDialogTitled(lib().fail());
  error.response(Gtk::RESPONSE_DELETE_EVENT);
  waitUntilDialogsClosed();
}

TEST_F(BackupPageTest, RestoringAFileMergesItsChatsWithThoseHere) {
  addChat("here");
  Gtk::MessageDialog& question = restoreFile(exportFromAnotherMachine());
  tessel::testing::waitUntilDrawn(question);
  tessel::testing::saveScreenshot(question, "backup_restore_question");
  buttonLabelled(question, l10n.merge()).clicked();
  // The two exported chats are counted as added; "here" is kept.
  EXPECT_EQ(snackBarText(), l10n.mergeSummary(l10n.mergeAdded(2)));
  EXPECT_THAT(listedChats(), ::testing::ElementsAre("first", "here", "second"));
}

TEST_F(BackupPageTest, ReplaceEverythingAsksAgainAndKeepsACopyThatBringsTheChatsBack) {
  addChat("here");
  const std::filesystem::path exported = exportFromAnotherMachine();
  // Waits for the worker's first listing, so a later listing cannot race the safety copy that
  // replacing creates.
  rowOnceListed(l10n.noSafetyCopies());

  // Cancelled at the second question, nothing changes.
  buttonLabelled(restoreFile(exported), l10n.replaceEverything()).clicked();
  // Cancelling at the second question stops the replace. The history still holds only "here".
  buttonLabelled(openDialogTitled(l10n.replaceConfirm()), lib().cancel()).clicked();
  waitUntilDialogsClosed();
  EXPECT_EQ(store::Stores::history().fetchAll().size(), 1u);

  buttonLabelled(restoreFile(exported), l10n.replaceEverything()).clicked();
  Gtk::MessageDialog& confirm = openDialogTitled(l10n.replaceConfirm());
  tessel::testing::waitUntilDrawn(confirm);
  tessel::testing::saveScreenshot(confirm, "backup_replace_confirmation");
  buttonLabelled(confirm, l10n.replaceEverything()).clicked();
  // Replacing removes "here". Only the two exported chats remain.
  EXPECT_EQ(snackBarText(), "Replaced with the backup: 2 chats");
  EXPECT_THAT(listedChats(), ::testing::ElementsAre("first", "second"));

  // The copy taken before the replace lists its one chat, and restoring it brings that back.
  openSettings(SettingsTab::bak);
  // Replacing took exactly one safety copy, holding the chat that was there before.
  const std::vector<backup::SafetyCopy> copies = backup::listSafetyCopies(tessel::Paths::doc());
  ASSERT_EQ(copies.size(), 1u);
  // The copy's row is titled with the local time it was taken, and its subtitle counts the chats
  // it holds.
  const std::string taken = tessel::localDateTimeText(copies[0].takenAt);
  Gtk::ListBoxRow& copy = rowOnceListed(taken);
  EXPECT_EQ(subtitleOf(copy), "1 chat");
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_backup_safety_copy");
  // The row's restore button is found by accessible name, as it shows no label text.
  buttonNamed(copy, l10n.restoreCopyOf(taken)).clicked();
  buttonLabelled(openDialogTitled(restoreQuestionFor(copies[0].path)), l10n.merge()).clicked();
  EXPECT_THAT(listedChats(), ::testing::ElementsAre("first", "here", "second"));
}

TEST(SyncFailureText, SaysWhatHappenedAndWhatToDoInPlainWords) {
  using tessel::sync::WebdavError;
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string text;
  };
  const std::string url = "https://dav.example/quorix/";
  // The table maps each kind of failure to its text. 401 and 403 both mean a refused login, and
  // other HTTP statuses report their code. A connection error and a timeout both mean no answer.
  // Parse errors, version mismatch and a bad URL each have their own text. Any other
  // tessel::Error, or an exception from outside tessel, falls back to the general text.
  const std::vector<Case> cases = {
      {"login refused", std::make_exception_ptr(WebdavError("PROPFIND", url, 401, "Unauthorized")),
       l10n.syncLoginRefused()},
      {"forbidden", std::make_exception_ptr(WebdavError("PUT", url, 403, "Forbidden")),
       l10n.syncLoginRefused()},
      {"server fault", std::make_exception_ptr(WebdavError("GET", url, 503, "Unavailable")),
       l10n.syncServerError("503")},
      {"no answer",
       std::make_exception_ptr(tessel::http::ConnectionError("GET " + url + " failed: refused")),
       l10n.syncUnreachable()},
      {"time-out", std::make_exception_ptr(tessel::TimeoutError(std::chrono::seconds(30))),
       l10n.syncUnreachable()},
      {"damaged", std::make_exception_ptr(tessel::json::ParseError("Unexpected end at 12")),
       l10n.syncUnreadable()},
      {"another version", std::make_exception_ptr(tessel::Error("Backup version not match")),
       l10n.syncOtherVersion()},
      {"no address", std::make_exception_ptr(tessel::Error("Invalid URL")), l10n.syncInvalidUrl()},
      {"local write",
       std::make_exception_ptr(tessel::Error("Cannot write /home/me/.config/Quorix/a.db")),
       l10n.syncFailedOther()},
      {"foreign", std::make_exception_ptr(std::runtime_error("boom")), l10n.syncFailedOther()},
  };
  for (const Case& c : cases) EXPECT_EQ(backup::syncFailureText(c.failure), c.text) << c.name;
}

// The home window with no automatic sync failure left over from another test.
class SyncFailureBarTest : public testing::AppWindowTest {
 protected:
  void SetUp() override {
    // A retried run then fails for want of an address.
    tessel::runUntil(store::Stores::setting().webdavUrl().put(""));
    // lastFailure is global and is cleared before and after each test. A failure left over would
    // otherwise show the bar on the next window.
    backup::BakSync::lastFailure().setValue(nullptr);
    AppWindowTest::SetUp();
  }
  void TearDown() override {
    backup::BakSync::lastFailure().setValue(nullptr);
    AppWindowTest::TearDown();
  }
  static SyncFailureBar& bar() { return HomePage::shown()->syncFailureBar(); }
  void fail(std::exception_ptr failure) {
    backup::BakSync::lastFailure().setValue(std::move(failure));
    // Waits until the bar is both marked shown and fully revealed, so reason() and screenshots see
    // the finished state.
    waitUntil([] { return bar().shown() && bar().get_child_revealed(); });
  }
};

TEST_F(SyncFailureBarTest, ShowsTheReasonUntilASyncSucceedsAndRetriesByName) {
  EXPECT_FALSE(bar().shown());
  fail(std::make_exception_ptr(
      tessel::sync::WebdavError("PROPFIND", "https://dav.example/", 401, "Unauthorized")));
  EXPECT_EQ(bar().reason(), l10n.syncLoginRefused());
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "home_sync_failure");

  // Clearing the failure, as a successful sync does, hides the bar.
  backup::BakSync::lastFailure().setValue(nullptr);
  waitUntil([] { return !bar().shown(); });

  // Retry runs the sync again at once; with no address it fails again, for that reason.
  fail(std::make_exception_ptr(tessel::http::ConnectionError("GET failed: refused")));
  EXPECT_EQ(bar().reason(), l10n.syncUnreachable());
  // Clearing the throttle lets the retry start a sync at once. It then fails again with the
  // invalid-address reason.
  tessel::Funcs::startTimeMap().erase("SyncIface.sync");
  buttonNamed(bar(), l10n.retry()).clicked();
  // The bar hides as soon as retry is pressed, before the new result arrives.
  EXPECT_FALSE(bar().shown());
  waitUntil([] { return bar().shown(); });
  EXPECT_EQ(bar().reason(), l10n.syncInvalidUrl());

  // Closed, it stays away until the next failure.
  buttonNamed(bar(), tessel::l10n::LibL10n::current().close()).clicked();
  // Closing hides only the bar; the failure itself stays recorded in lastFailure.
  EXPECT_FALSE(bar().shown());
  EXPECT_TRUE(backup::BakSync::lastFailure().value());
}

}  // namespace
}  // namespace quorix::view
