/*
 * SnackBarHost lays a revealer over its content, holding a wrapping label, an optional action
 * button and a close button at the top centre. showSnackBar and showSnackBarWithAction set the
 * text and the action, then reveal() shows the bar and arms a timer for shownSeconds. hide(),
 * reached from the timer, the close button or the action button, drops the timer and conceals the
 * bar. Each new message replaces the earlier text, action and timer.
 */
#include "tessel/view/snack_bar.h"

#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/icon_button.h"

namespace tessel::view {
namespace {

// Seconds a message stays up before the timer hides it; each new message starts the count again.
constexpr guint shownSeconds = 4;

}  // namespace

SnackBarHost* SnackBarHost::of(Gtk::Widget& widget) {
  // Starts at `widget` itself and climbs through its parents, so the nearest enclosing host wins;
  // null when none of them is a host.
  for (Gtk::Widget* each = &widget; each; each = each->get_parent()) {
    if (auto* host = dynamic_cast<SnackBarHost*>(each)) return host;
  }
  return nullptr;
}

SnackBarHost::SnackBarHost() : bar_(Gtk::ORIENTATION_HORIZONTAL, 12) {
  label_.set_line_wrap(true);
  label_.set_max_width_chars(60);
  label_.set_xalign(0);
  action_.signal_clicked().connect([this] {
    // The action may show the next message; take it before hiding this one.
    const std::function<void()> action = std::move(onAction_);
    hide();
    if (action) action();
  });
  makeIconButton(close_, "window-close-symbolic", l10n::LibL10n::current().close());
  close_.signal_clicked().connect([this] { hide(); });

  bar_.get_style_context()->add_class("app-notification");
  bar_.pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  bar_.pack_start(action_, Gtk::PACK_SHRINK);
  bar_.pack_start(close_, Gtk::PACK_SHRINK);
  revealer_.add(bar_);
  revealer_.set_halign(Gtk::ALIGN_CENTER);
  revealer_.set_valign(Gtk::ALIGN_START);
  add_overlay(revealer_);
  revealer_.show_all();
  // show_all made every child visible, so the action button is hidden again; only
  // showSnackBarWithAction shows it.
  action_.hide();
}

void SnackBarHost::showSnackBar(const std::string& text) {
  // A plain message must not run the action left from an earlier message.
  onAction_ = nullptr;
  action_.hide();
  reveal(text);
}

void SnackBarHost::showSnackBarWithAction(const std::string& actionLabel, const std::string& text,
                                          std::function<void()> action) {
  onAction_ = std::move(action);
  action_.set_label(actionLabel);
  action_.show();
  reveal(text);
}

void SnackBarHost::reveal(const std::string& text) {
  label_.set_text(text);
  revealer_.set_reveal_child(true);
  // Replacing the handle drops any earlier timer. The callback releases the handle first, because
  // the source ends itself by returning G_SOURCE_REMOVE, and hide() then resets the handle.
  hideTimer_ = SourceHandle(g_timeout_add_seconds(
      shownSeconds,
      [](gpointer self) -> gboolean {
        auto* host = static_cast<SnackBarHost*>(self);
        host->hideTimer_.release();
        host->hide();
        return G_SOURCE_REMOVE;
      },
      this));
}

void SnackBarHost::hide() {
  // Resetting the handle leaves no timer to hide a later message early.
  hideTimer_ = SourceHandle();
  revealer_.set_reveal_child(false);
}

}  // namespace tessel::view
