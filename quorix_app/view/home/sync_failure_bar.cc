/*
 * A revealer around an info bar that follows `BakSync::lastFailure`. `update` runs once at
 * construction and again on every change of that node. It puts the failure's text in the bar and
 * reveals it, or hides the bar when there is no failure. Retry and close both hide the bar at
 * once; Retry also starts a new sync, and that sync's failure reveals the bar again.
 */
#include "quorix_app/view/home/sync_failure_bar.h"

#include <glibmm/markup.h>
#include <gtkmm/box.h>

#include "quorix_app/core/backup/bak_sync.h"
#include "quorix_app/core/backup/sync_failure_text.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

using backup::BakSync;
using l10n::l10n;

// The response id of Retry; the close button gives the bar's own close response, which only hides
// the bar.
constexpr int retryResponse = 1;

// The info bar's own close button, which shows only an icon; it sits among the bar's internals.
GtkWidget* closeButtonOf(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) &&
      gtk_style_context_has_class(gtk_widget_get_style_context(widget), "close")) {
    return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer result) {
        auto* button = static_cast<GtkWidget**>(result);
        if (!*button) *button = closeButtonOf(child);
      },
      &found);
  return found;
}

}  // namespace

SyncFailureBar::SyncFailureBar() {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  bar_.set_message_type(Gtk::MESSAGE_WARNING);
  bar_.add_button(l10n.retry(), retryResponse);
  bar_.set_show_close_button(true);
  // The icon-only close button gets an accessible name. If it is not found, the bar works without
  // that name.
  if (GtkWidget* close = closeButtonOf(GTK_WIDGET(bar_.gobj()))) {
    tessel::view::nameIconControl(*Glib::wrap(close), tessel::l10n::LibL10n::current().close());
  }
  title_.set_markup("<b>" + Glib::Markup::escape_text(l10n.syncFailedTitle()) + "</b>");
  for (Gtk::Label* label : {&title_, &reason_}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(title_, Gtk::PACK_SHRINK);
  texts->pack_start(reason_, Gtk::PACK_SHRINK);
  // `get_content_area` returns a plain widget; the cast reaches the container the texts are added
  // to.
  dynamic_cast<Gtk::Container*>(bar_.get_content_area())->add(*texts);
  bar_.signal_response().connect([this](int response) {
    set_reveal_child(false);
    if (response == retryResponse) BakSync::shared().sync();
  });
  add(bar_);
  show_all();
  update();
  tessel::view::bindNode(*this, BakSync::lastFailure(), [this] { update(); });
}

void SyncFailureBar::update() {
  const std::exception_ptr& failure = BakSync::lastFailure().value();
  // When the failure clears, `reason_` keeps its old text, but the bar hides, so it is not seen.
  if (failure) reason_.set_text(backup::syncFailureText(failure));
  set_reveal_child(failure != nullptr);
}

}  // namespace quorix::view
