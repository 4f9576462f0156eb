/*
 * Builds the placeholder home: a status page with the app's name and icon, holding a centred
 * column of two buttons that go to the settings and log routes.
 */
#include "quorix_app/app/home_placeholder.h"

#include <handy.h>

#include "tessel/l10n/lib_l10n.h"

namespace quorix::app {

HomePlaceholder::HomePlaceholder(tessel::view::Navigator& navigator)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  const auto& lib = tessel::l10n::LibL10n::current();
  settings_.set_label(lib.setting());
  settings_.get_style_context()->add_class("suggested-action");
  // The navigator is captured by reference, so it must outlive these buttons.
  settings_.signal_clicked().connect([&navigator] { navigator.go("/settings"); });
  log_.set_label(lib.log());
  log_.signal_clicked().connect([&navigator] { navigator.go("/debug"); });

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  actions->set_halign(Gtk::ALIGN_CENTER);
  actions->pack_start(settings_, Gtk::PACK_SHRINK);
  actions->pack_start(log_, Gtk::PACK_SHRINK);

  GtkWidget* status = hdy_status_page_new();
  hdy_status_page_set_icon_name(HDY_STATUS_PAGE(status), "user-available-symbolic");
  // The product's name is not translated.
  hdy_status_page_set_title(HDY_STATUS_PAGE(status), "Quorix");
  gtk_container_add(GTK_CONTAINER(status), GTK_WIDGET(actions->gobj()));
  // Gtk::manage hands the wrapped status page to this box, which then owns it.
  pack_start(*Gtk::manage(Glib::wrap(status)), Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace quorix::app
