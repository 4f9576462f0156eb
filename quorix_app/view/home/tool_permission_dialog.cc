/*
 * Builds the permission dialog from a request: the summary, then each detail under a small
 * heading, either as selectable plain text or as a read-only code view, all in a scroller capped
 * in height. `askToolPermission` denies at once if the call is already cancelled. Otherwise it
 * shows the dialog with three actions and maps the chosen index back. Closing the dialog, or
 * cancellation through `CloseWhenCancelled`, matches neither allow action and so denies.
 */
#include "quorix_app/view/home/tool_permission_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <utility>

#include "quorix_app/l10n/l10n.h"
#include "tessel/utils/object_ref.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::view::ActionStyle;
using tessel::view::RoundDialog;

// Long enough for an address on one line, narrow enough to read.
constexpr int textWidthChars = 56;
// A code detail taller than this scrolls inside its own frame.
constexpr int codeMaxHeight = 200;
// Many details scroll rather than push the buttons off the screen.
constexpr int bodyMaxHeight = 480;
// The padding in pixels around the text inside a code view.
constexpr int codeMargin = 6;

// Closes `dialog` as dismissed once `cancellable` fires, until this goes.
class CloseWhenCancelled {
 public:
  // Takes its own reference on the cancellable, so the handler can still be disconnected if the
  // caller drops theirs. A null cancellable connects nothing.
  CloseWhenCancelled(GCancellable* cancellable, RoundDialog& dialog)
      : cancellable_(tessel::ObjectRef<GCancellable>::ref(cancellable)), dialog_(dialog) {
    if (cancellable_) {
      // `g_cancellable_connect` runs the callback at once if the cancellable has already fired;
      // `askToolPermission` checks for that before the dialog is built.
      handler_ = g_cancellable_connect(cancellable_.get(), G_CALLBACK(&onCancelled), this, nullptr);
    }
  }
  CloseWhenCancelled(const CloseWhenCancelled&) = delete;
  CloseWhenCancelled& operator=(const CloseWhenCancelled&) = delete;
  // The dialog's answer resumes its awaiter from an idle turn, never from the cancel handler,
  // where disconnecting would deadlock.
  ~CloseWhenCancelled() {
    // A zero handler means nothing was connected.
    if (handler_) g_cancellable_disconnect(cancellable_.get(), handler_);
  }

 private:
  static void onCancelled(GCancellable*, gpointer self) {
    // `closedValue` is neither allow index, so a cancelled dialog ends in deny.
    static_cast<CloseWhenCancelled*>(self)->dialog_.close(tessel::view::closedValue);
  }

  tessel::ObjectRef<GCancellable> cancellable_;
  // Only a reference: the dialog outlives this object because both are locals of
  // `askToolPermission` and this one is declared after it.
  RoundDialog& dialog_;
  gulong handler_ = 0;
};

// Text from the call, shown as it stands: never markup, never a live link.
Gtk::Label& plainText(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Addresses have no spaces to break at.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(textWidthChars);
  label->set_selectable(true);
  // A focused selectable label opens with all its text selected.
  label->set_can_focus(false);
  return *label;
}

Gtk::Label& heading(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  Pango::AttrList attributes;
  // Bold and small come from attributes, not markup, so the heading text needs no escaping.
  auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  auto small = Pango::Attribute::create_attr_scale(PANGO_SCALE_SMALL);
  attributes.insert(bold);
  attributes.insert(small);
  label->set_attributes(attributes);
  label->get_style_context()->add_class("dim-label");
  return *label;
}

Gtk::Widget& codeView(const tools::CallDetail& detail) {
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->get_buffer()->set_text(detail.text);
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_monospace(true);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->set_left_margin(codeMargin);
  view->set_right_margin(codeMargin);
  view->set_top_margin(codeMargin);
  view->set_bottom_margin(codeMargin);
  view->get_accessible()->set_name(detail.label);
  Gtk::ScrolledWindow& scroller = tessel::view::boundedScroller(*view, codeMaxHeight);
  scroller.set_shadow_type(Gtk::SHADOW_IN);
  return scroller;
}

Gtk::Widget& detailView(const tools::CallDetail& detail) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  box->pack_start(heading(detail.label), Gtk::PACK_SHRINK);
  // Details marked as code get the monospace view; the rest get the plain label.
  box->pack_start(detail.code ? codeView(detail) : plainText(detail.text), Gtk::PACK_SHRINK);
  return *box;
}

Gtk::Widget& requestView(const tools::PermissionRequest& request) {
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  body->pack_start(plainText(request.summary), Gtk::PACK_SHRINK);
  for (const tools::CallDetail& detail : request.details) {
    body->pack_start(detailView(detail), Gtk::PACK_SHRINK);
  }
  // A request with many details scrolls within `bodyMaxHeight` instead of growing the dialog.
  return tessel::view::boundedScroller(*body, bodyMaxHeight);
}

}  // namespace

tessel::Task<tools::Permission> askToolPermission(Gtk::Window* parent,
                                                  tools::PermissionRequest request,
                                                  GCancellable* cancelled) {
  // Already cancelled: deny without showing the dialog.
  if (cancelled && g_cancellable_is_cancelled(cancelled)) co_return tools::Permission::deny;
  RoundDialog dialog(parent, l10n.toolPermissionTitle(request.displayName));
  dialog.setChild(requestView(request));
  // Deny's index is not kept, because every answer other than the two allow indices denies.
  dialog.addAction({l10n.deny()});
  const int always = dialog.addAction({l10n.alwaysAllow()});
  const int once = dialog.addAction({l10n.allowOnce(), ActionStyle::suggested});
  // Declared after `dialog`, so it disconnects before the dialog is destroyed.
  const CloseWhenCancelled closer(cancelled, dialog);
  const std::optional<int> chosen = co_await dialog.run();
  // An empty `chosen` equals neither index and falls through to deny.
  if (chosen == once) co_return tools::Permission::allowOnce;
  if (chosen == always) co_return tools::Permission::alwaysAllow;
  co_return tools::Permission::deny;
}

}  // namespace quorix::view
