/*
 * Builds the WebDAV settings form as a three-row grid inside a round dialog and runs it in a loop.
 * Each OK tests the typed login through the shared Webdav client under a loading dialog. Only a
 * login that passed is written to the settings store. The fields keep their text between rounds
 * because the same dialog object is run again.
 */
#include "quorix_app/view/backup/webdav_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include "quorix_app/core/backup/sync_failure_text.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/sync/webdav.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

// One labelled line of the form; addresses and logins are never auto-corrected.
Gtk::Entry& addField(Gtk::Grid& form, int row, const char* name, const std::string& label,
                     const std::string& text) {
  // The label sits right-aligned in column 0 and is the entry's mnemonic target, and the entry
  // takes the same text as its accessible name so screen readers announce it.
  auto* title = Gtk::make_managed<Gtk::Label>(label);
  title->set_halign(Gtk::ALIGN_END);
  title->get_style_context()->add_class("dim-label");
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name(name);
  entry->set_text(text);
  entry->set_hexpand(true);
  entry->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  title->set_mnemonic_widget(*entry);
  entry->get_accessible()->set_name(label);
  form.attach(*title, 0, row);
  form.attach(*entry, 1, row);
  return *entry;
}

}  // namespace

tessel::Task<void> editWebdav(BackupScreen screen) {
  const store::SettingStore& settings = store::Stores::setting();
  tessel::view::RoundDialog dialog(screen.window, "WebDAV");
  auto* form = Gtk::make_managed<Gtk::Grid>();
  form->set_row_spacing(8);
  form->set_column_spacing(12);
  // Each field starts with the stored value, so editing keeps the previous login unless changed.
  Gtk::Entry& url = addField(*form, 0, "url", "URL", settings.webdavUrl().get());
  url.set_placeholder_text("https://dav.example.com/webdav/");
  url.set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  Gtk::Entry& user = addField(*form, 1, "user", l10n::l10n.user(), settings.webdavUser().get());
  Gtk::Entry& password =
      addField(*form, 2, "password", l10n::l10n.passwd(), settings.webdavPwd().get());
  password.set_visibility(false);
  password.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  form->show_all();
  dialog.setChild(*form);
  dialog.addAction({tessel::l10n::LibL10n::current().cancel()});
  const int ok = dialog.addAction(tessel::view::Btnx::ok());
  // Enter steps from URL to user to password, and Enter in the password field closes the dialog
  // with ok, exactly as the OK button does.
  url.signal_activate().connect([&user] { user.grab_focus(); });
  user.signal_activate().connect([&password] { password.grab_focus(); });
  password.signal_activate().connect([&dialog, ok] { dialog.close(ok); });

  url.grab_focus();
  // Cancel or closing ends the loop with nothing stored; any other answer is never ok, so only OK
  // tests the login.
  while (co_await dialog.run() == ok) {
    tessel::sync::WebdavInitArgs login{url.get_text(), user.get_text(), password.get_text()};
    const auto tested = co_await tessel::view::showLoadingDialog(
        screen.window, tessel::sync::Webdav::shared().init(login), backup::syncFailureText);
    // The loading dialog shows the failure using syncFailureText, and continue reopens the form
    // with the typed text still in place.
    if (tested.error) continue;
    // Settings change only after the server test succeeded, so a failed test never overwrites a
    // working login.
    settings.webdavUrl().set(login.url);
    settings.webdavUser().set(login.user);
    settings.webdavPwd().set(login.password);
    screen.tell(tessel::l10n::LibL10n::current().success());
    co_return;
  }
}

}  // namespace quorix::view
