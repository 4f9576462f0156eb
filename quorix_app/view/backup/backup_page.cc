/*
 * Builds the backup settings page as two columns of preference groups. The first column is the
 * app's group, with a warning, WebDAV rows and file rows. The second holds the safety copies and
 * the third-party imports. Rows and buttons spawn the backup actions with a BackupScreen built at
 * click time. The WebDAV auto switch asks allowWebdavSync before a change is accepted. The manual
 * buttons give way to a spinner while the shared webdavLoading flag is set.
 */
#include "quorix_app/view/backup/backup_page.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>
#include <handy.h>

#include "quorix_app/core/backup/bak_sync.h"
#include "quorix_app/core/res/shipped_files.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/backup/webdav_dialog.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/sync/webdav.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/simple_markdown.h"
#include "tessel/view/snack_bar.h"
#include "tessel/view/store_switch.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::view::ActionRow;
using tessel::view::ExpanderRow;
using tessel::view::PrefGroup;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

void addPrefixIcon(ActionRow& row, const char* iconName) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  row.addPrefix(*icon);
}

// Sync with WebDAV turns on only with a full login and never beside iCloud sync; every
// accepted change starts one sync with WebDAV, the last one when it turns off.
bool allowWebdavSync(bool on, const BackupScreen& screen) {
  const store::SettingStore& settings = store::Stores::setting();
  if (on && settings.icloudSync().get()) {
    screen.tell(l10n.syncConflict("iCloud", "WebDAV"));
    return false;
  }
  // Address, user and password must all be non-empty; turning sync off needs none of them.
  const bool loginComplete = !settings.webdavUrl().get().empty() &&
                             !settings.webdavUser().get().empty() &&
                             !settings.webdavPwd().get().empty();
  if (on && !loginComplete) {
    screen.tell(l10n.emptyFields(lib().setting()));
    return false;
  }
  backup::BakSync::shared().sync(&tessel::sync::Webdav::shared());
  return true;
}

}  // namespace

BackupPage::BackupPage(std::function<void()> closeScreen) : closeScreen_(std::move(closeScreen)) {
  addGroup(appGroup());
  addGroup(secondColumn());
  show_all();
}

BackupScreen BackupPage::screen() {
  // Built on each click, so dialogs use the window the page is in at that moment and the snack bar
  // host found from the page.
  return {dynamic_cast<Gtk::Window*>(get_toplevel()), tessel::view::SnackBarHost::of(*this),
          closeScreen_};
}

void BackupPage::onRow(ActionRow& row, std::function<tessel::Task<void>(BackupScreen)> action) {
  // Each activation spawns a separate task, so two quick activations run the action twice.
  row.onActivated([this, action = std::move(action)] { tessel::spawn(action(screen())); });
}

// The warning heads the app's own group, so that the page keeps to two columns when wide.
Gtk::Widget& BackupPage::appGroup() {
  PrefGroup group(lib().app());
  ActionRow tip(l10n.attention(), l10n.backupTip());
  tip.wrapSubtitle();
  addPrefixIcon(tip, "dialog-warning-symbolic");
  group.add(tip.widget());
  group.add(webdavRow());
  group.add(fileRow());
  return group.widget();
}

Gtk::Widget& BackupPage::webdavRow() {
  ExpanderRow webdav("WebDAV");
  ActionRow setting(lib().setting());
  addPrefixIcon(setting, "emblem-system-symbolic");
  onRow(setting, editWebdav);
  webdav.add(setting.widget());

  ActionRow automatic(l10n.auto_());
  auto* toggle = Gtk::make_managed<tessel::view::StoreSwitch>(
      store::Stores::setting().webdavSync(),
      [this](bool on) { return allowWebdavSync(on, screen()); });
  automatic.addSuffix(*toggle);
  automatic.setControl(toggle->toggle());
  webdav.add(automatic.widget());

  ActionRow manual(l10n.manual());
  manual_ = Gtk::make_managed<Gtk::Stack>();
  // Side by side when they fit, one above the other in a narrow window with long labels.
  GtkWidget* buttons = hdy_squeezer_new();
  // Not homogeneous, so the squeezer takes the size of the child it shows rather than the size of
  // the largest.
  hdy_squeezer_set_homogeneous(HDY_SQUEEZER(buttons), false);
  for (const auto orientation : {Gtk::ORIENTATION_HORIZONTAL, Gtk::ORIENTATION_VERTICAL}) {
    // Two separate button boxes are built, one per orientation, and both are wired to the same
    // actions.
    gtk_container_add(GTK_CONTAINER(buttons), GTK_WIDGET(manualButtons(orientation).gobj()));
  }
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  // The spinner runs all the time and is visible only while the busy page is shown.
  spinner->start();
  manual_->add(*Gtk::manage(Glib::wrap(buttons)), "buttons");
  manual_->add(*spinner, "busy");
  // Runs again on each change of the shared flag, switching between the buttons and the spinner.
  tessel::view::bindNode(*manual_, webdavLoading(), [this] {
    manual_->set_visible_child(webdavLoading().value() ? "busy" : "buttons");
  });
  manual.addSuffix(*manual_);
  webdav.add(manual.widget());
  return webdav.widget();
}

Gtk::Box& BackupPage::manualButtons(Gtk::Orientation orientation) {
  auto* buttons = Gtk::make_managed<Gtk::Box>(orientation, 6);
  auto* download = Gtk::make_managed<Gtk::Button>(lib().restore());
  auto* upload = Gtk::make_managed<Gtk::Button>(lib().backup());
  download->signal_clicked().connect([this] { tessel::spawn(downloadFromWebdav(screen())); });
  upload->signal_clicked().connect([this] { tessel::spawn(uploadToWebdav(screen())); });
  for (Gtk::Button* button : {download, upload}) {
    button->set_valign(Gtk::ALIGN_CENTER);
    buttons->pack_start(*button, Gtk::PACK_SHRINK);
  }
  buttons->show_all();
  return *buttons;
}

Gtk::Widget& BackupPage::fileRow() {
  ExpanderRow file(lib().file());
  ActionRow exportRow(lib().backup());
  addPrefixIcon(exportRow, "document-save-symbolic");
  auto* saveAs = Gtk::make_managed<Gtk::Button>(l10n.saveAs());
  saveAs->set_valign(Gtk::ALIGN_CENTER);
  // Save as is a separate button on the export row; activating the row itself runs exportBackup.
  saveAs->signal_clicked().connect([this] { tessel::spawn(saveBackupAs(screen())); });
  exportRow.addSuffix(*saveAs);
  onRow(exportRow, exportBackup);
  file.add(exportRow.widget());

  ActionRow restore(lib().restore());
  addPrefixIcon(restore, "document-revert-symbolic");
  onRow(restore, restoreFromFile);
  file.add(restore.widget());
  return file.widget();
}

Gtk::Widget& BackupPage::secondColumn() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, groupGap);
  // Both groups keep their natural height in the column, separated by groupGap.
  column->pack_start(safetyCopies_.widget(), Gtk::PACK_SHRINK);
  column->pack_start(thirdPartyGroup(), Gtk::PACK_SHRINK);
  return *column;
}

Gtk::Widget& BackupPage::thirdPartyGroup() {
  PrefGroup group(l10n.thirdParty());
  ActionRow gptNext("ChatGPT Next Web");
  // The two import rows differ only in the source they pass to importChats.
  onRow(gptNext, [](BackupScreen screen) { return importChats(screen, ImportSource::gptNext); });
  group.add(gptNext.widget());

  ActionRow openai("OpenAI");
  auto* tip = Gtk::make_managed<tessel::view::SimpleMarkdown>(
      l10n.restoreOpenaiTip(res::shippedFileUri("docs/import_openai.md")));
  tip->get_style_context()->add_class("dim-label");
  openai.addSuffix(*tip);
  onRow(openai, [](BackupScreen screen) { return importChats(screen, ImportSource::openai); });
  group.add(openai.widget());
  return group.widget();
}

}  // namespace quorix::view
