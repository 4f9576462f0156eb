/*
 * Shows the debug log's rows as a black, vertically scrolling column. Every change of
 * DebugProvider::rows rebuilds the whole column: the old children are removed, and one widget is
 * made per row according to its variant alternative. Text rows become coloured markup, trace rows
 * an unwrapped label that scrolls sideways, and spacer rows an empty box of fixed height.
 */
#include "tessel/view/debug_log_view.h"

#include <gtkmm/cssprovider.h>
#include <glibmm/markup.h>
#include <gtkmm/label.h>

#include <cstdio>

#include "tessel/log/debug_provider.h"
#include "tessel/view/node_binding.h"

namespace tessel::view {
namespace {

constexpr int inset = 10;

std::string hexColor(const Argb& color) {
  char text[8];
  // Only r, g and b are written, as two hex digits each.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
  return text;
}

Gtk::Widget* makeLabel(const Glib::ustring& markup) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(markup);
  label->set_xalign(0);
  label->set_selectable(true);
  // Focus would select a whole row at once; the mouse still selects.
  label->set_can_focus(false);
  label->set_line_wrap(true);
  // Word-and-char wrapping breaks inside a word that is too long for a line.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return label;
}

Gtk::Widget* makeRow(const LogTextRow& row) {
  Glib::ustring markup;
  for (const auto& span : row.spans) {
    // The text is escaped so characters such as '<' or '&' in a log line cannot break the markup.
    markup += "<span foreground=\"" + hexColor(span.color) + "\">" +
              Glib::Markup::escape_text(span.text) + "</span>";
  }
  return makeLabel(markup);
}

Gtk::Widget* makeRow(const LogTraceRow& row) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The row scrolls sideways only when needed and never vertically, and it takes the label's
  // natural height.
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->set_propagate_natural_height(true);
  auto* label = static_cast<Gtk::Label*>(makeLabel(
      "<span foreground=\"#ffffff\">" + Glib::Markup::escape_text(row.text) + "</span>"));
  // A trace keeps its lines unbroken and scrolls instead.
  label->set_line_wrap(false);
  scroller->add(*label);
  return scroller;
}

Gtk::Widget* makeRow(const LogSpacerRow& row) {
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  // A width of -1 keeps the natural width; the height is truncated to whole pixels.
  spacer->set_size_request(-1, static_cast<int>(row.height));
  return spacer;
}

void installStyle() {
  // A function-local static, so the style is added to the screen only once, however many views are
  // built.
  static const bool installed = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".debug-log, .debug-log viewport { background-color: #000000; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
}

}  // namespace

DebugLogView::DebugLogView() : rows_(Gtk::ORIENTATION_VERTICAL) {
  installStyle();
  get_style_context()->add_class("debug-log");
  rows_.set_margin_top(inset);
  rows_.set_margin_bottom(inset);
  rows_.set_margin_start(inset);
  rows_.set_margin_end(inset);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(rows_);
  rebuild();
  bindNode(*this, DebugProvider::rows(), [this] { rebuild(); });
  show_all();
}

void DebugLogView::rebuild() {
  // Every row is rebuilt from scratch on each change, so the cost grows with the length of the
  // log.
  for (Gtk::Widget* child : rows_.get_children()) rows_.remove(*child);
  for (const DebugRow& row : DebugProvider::rows().value()) {
    // The makeRow overload is chosen by the type of the row's alternative.
    Gtk::Widget* widget = std::visit([](const auto& each) { return makeRow(each); }, row);
    // Rows keep their natural height and stack from the top.
    rows_.pack_start(*widget, Gtk::PACK_SHRINK);
  }
  rows_.show_all();
}

}  // namespace tessel::view
