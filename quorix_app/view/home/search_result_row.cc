/*
 * One button is reused for both kinds of result row. `showChat` and `showHit` each undo what the
 * other set: the hit flag, the marked text, the label's style class and the time label. Because of
 * this, a recycled row can be bound as either kind in any order. `text()` and `marked()` read back
 * what the last call showed.
 */
#include "quorix_app/view/home/search_result_row.h"

#include <glibmm/markup.h>

#include "quorix_app/view/home/home_style.h"

namespace quorix::view {
namespace {

// A marker's colours that read the same on light and dark themes.
constexpr const char* markOpen = "<span background=\"#f8e45c\" foreground=\"#241f31\">";

}  // namespace

SearchResultRow::SearchResultRow() : box_(Gtk::ORIENTATION_HORIZONTAL, 11) {
  installHomeStyle();
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("search-result");
  main_.set_xalign(0);
  main_.set_ellipsize(Pango::ELLIPSIZE_END);
  main_.set_single_line_mode(true);
  when_.get_style_context()->add_class("dim-label");
  when_.get_style_context()->add_class("search-when");
  box_.pack_start(main_, Gtk::PACK_EXPAND_WIDGET);
  box_.pack_end(when_, Gtk::PACK_SHRINK);
  add(box_);
  show_all();
}

void SearchResultRow::showChat(const std::string& title, const std::string& when) {
  isHit_ = false;
  marked_.clear();
  auto style = main_.get_style_context();
  style->remove_class("search-line");
  style->add_class("search-chat");
  main_.set_text(title);
  when_.set_text(when);
  when_.show();
  get_accessible()->set_name(when.empty() ? title : title + ", " + when);
}

void SearchResultRow::showHit(const home::SearchHit& hit) {
  isHit_ = true;
  const std::string_view line = hit.line;
  // `markBegin` and `markEnd` are offsets into `line`. Example: in "hello world", 6 and 11 mark
  // "world".
  marked_ = line.substr(hit.markBegin, hit.markEnd - hit.markBegin);
  auto style = main_.get_style_context();
  style->remove_class("search-chat");
  style->add_class("search-line");
  // Each of the three parts is escaped on its own, so only the marker span is markup.
  main_.set_markup(Glib::Markup::escape_text(std::string(line.substr(0, hit.markBegin))) +
                   markOpen + Glib::Markup::escape_text(marked_) + "</span>" +
                   Glib::Markup::escape_text(std::string(line.substr(hit.markEnd))));
  when_.set_text("");
  when_.hide();
  // Screen readers get the line without the marker.
  get_accessible()->set_name(hit.line);
}

std::string SearchResultRow::text() const {
  const std::string main = main_.get_text();
  const std::string when = when_.get_text();
  // Example: a heading "Trip" with time "2024-01-02 10:00:00" gives "Trip · 2024-01-02 10:00:00".
  // A hit, or a heading with no time, gives the main text alone.
  return isHit_ || when.empty() ? main : main + " · " + when;
}

}  // namespace quorix::view
