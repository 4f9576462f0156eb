/*
 * Lists the first-run pages a user has not yet seen and records when they are done. Each page
 * builder is keyed in a map by the version it belongs to. introBuilders compares those keys with
 * the stored introVer. finishIntro raises introVer to this build's number, so the same pages are
 * skipped on later starts.
 */
#include "quorix_app/app/intro_pages.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <handy.h>

#include <map>

#include "build_settings.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/language_picker.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/update/app_update.h"
#include "tessel/view/pref_rows.h"
#include "tessel/view/tip_text.h"

namespace quorix::app {
namespace {

using l10n::l10n;
using tessel::view::switchRow;

constexpr int sideInset = 17;
constexpr int iconSize = 41;

// The settings a new user most likely wants to change before the first chat.
Gtk::Widget* appSettingsPage(int topGap) {
  auto& settings = store::Stores::setting();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_margin_start(sideInset);
  column->set_margin_end(sideInset);
  column->set_margin_bottom(sideInset);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(iconSize);
  icon->set_margin_top(topGap);
  icon->set_margin_bottom(topGap);
  column->pack_start(*icon, Gtk::PACK_SHRINK);

  column->pack_start(*Gtk::make_managed<tessel::view::CenterGreyTitle>(tessel::l10n::LibL10n::current().app()), Gtk::PACK_SHRINK);
  tessel::view::PrefGroup app;
  app.add(view::languageRow());
  // Shown only when AppUpdateIface reports updates available; otherwise the group holds the
  // language row alone.
  if (tessel::update::AppUpdateIface::available()) {
    app.add(switchRow(l10n.autoCheckUpdate(), settings.autoCheckUpdate()));
  }
  column->pack_start(app.widget(), Gtk::PACK_SHRINK);

  column->pack_start(*Gtk::make_managed<tessel::view::CenterGreyTitle>(l10n.chat()),
                     Gtk::PACK_SHRINK);
  tessel::view::PrefGroup chat;
  chat.add(switchRow(l10n.genChatTitle(), settings.genTitle()));
  // The compress row carries a tip, so it is built as an ActionRow and then given its switch,
  // unlike the plain switch rows.
  tessel::view::ActionRow compress(l10n.compress(), l10n.compressImgTip());
  chat.add(tessel::view::addSwitch(compress, settings.compressImg()));
  chat.add(switchRow(l10n.scrollSwitchChat(), settings.scrollSwitchChat()));
  column->pack_start(chat.widget(), Gtk::PACK_SHRINK);

  // A readable width in a wide window, as the desktop's own settings keep.
  auto* clamp = Gtk::manage(Glib::wrap(hdy_clamp_new()));
  gtk_container_add(GTK_CONTAINER(clamp->gobj()), GTK_WIDGET(column->gobj()));
  auto* page = Gtk::make_managed<Gtk::ScrolledWindow>();
  page->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  page->add(*clamp);
  page->show_all();
  return page;
}

// Each page is shown once, to users whose stored version is below its own.
const std::map<int64_t, std::function<Gtk::Widget*(int)>>& introPages() {
  // A std::map iterates by key, so the pages come out in ascending version order whatever order
  // they are listed in here.
  static const std::map<int64_t, std::function<Gtk::Widget*(int)>> pages = {
      {237, appSettingsPage},
  };
  return pages;
}

}  // namespace

// With a stored introVer of 0, the page keyed 237 is returned; once introVer is 237 or more, the
// list is empty.
std::vector<std::function<Gtk::Widget*(int topGap)>> introBuilders() {
  const int64_t seen = store::Stores::setting().introVer().get();
  std::vector<std::function<Gtk::Widget*(int)>> builders;
  for (const auto& [version, build] : introPages()) {
    if (version > seen) builders.push_back(build);
  }
  return builders;
}

// Pages keyed at or below the build number stay hidden from now on; a page keyed above it would
// still be shown.
void finishIntro() { store::Stores::setting().introVer().set(build_settings::buildNumber); }

}  // namespace quorix::app
