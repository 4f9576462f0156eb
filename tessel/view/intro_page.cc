/*
 * Lays out first-run pages in a libhandy carousel above a three-part button bar, and keeps the bar
 * in step with the carousel. The carousel's page-changed signal writes the index into current_,
 * and a binding on that node redraws the bar and fades in the position label. Back and next only
 * ask the carousel to scroll, so current_ changes only when the carousel reports a new page.
 */
#include "tessel/view/intro_page.h"

#include <handy.h>

#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/fade_in.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/node_binding.h"

namespace tessel::view {
namespace {

constexpr guint moveMs = 300;
// The pages leave 12 % of the height above their content; the window's first height
// stands in until one is known.
constexpr double topGapShare = 0.12;
constexpr int firstHeight = 720;

}  // namespace

IntroPage::IntroPage(IntroPageArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      args_(std::move(args)),
      carousel_(Gtk::manage(Glib::wrap(hdy_carousel_new()))) {
  auto* carousel = HDY_CAROUSEL(carousel_->gobj());
  hdy_carousel_set_animation_duration(carousel, moveMs);
  // With these constants, 720 × 0.12 = 86.4, truncated to 86 pixels for every page.
  const int topGap = static_cast<int>(firstHeight * topGapShare);
  for (const auto& build : args_.pages) {
    Gtk::Widget* page = build(topGap);
    page->set_hexpand(true);
    page->set_vexpand(true);
    hdy_carousel_insert(carousel, page->gobj(), -1);
    pages_.push_back(page);
  }
  g_signal_connect(carousel, "page-changed",
                   G_CALLBACK(+[](HdyCarousel*, guint index, gpointer self) {
                     static_cast<IntroPage*>(self)->current_.setValue(static_cast<int>(index));
                   }),
                   this);

  const l10n::LibLocalizations& texts = l10n::LibL10n::current();
  makeIconButton(back_, "go-previous-symbolic", texts.previous());
  makeIconButton(next_, "go-next-symbolic", texts.next());
  makeIconButton(done_, "object-select-symbolic", texts.ok());
  done_.get_style_context()->add_class("suggested-action");
  // Which of them shows follows the page, whatever shows the whole.
  for (Gtk::Button* button : {&back_, &next_, &done_}) button->set_no_show_all(true);
  back_.signal_clicked().connect([this] { moveTo(current() - 1); });
  next_.signal_clicked().connect([this] { moveTo(current() + 1); });
  done_.signal_clicked().connect([this] {
    if (args_.onDone) args_.onDone();
  });
  // Three equal parts: back at the start, the position in the middle, next or done at the end.
  bar_.set_homogeneous(true);
  bar_.set_border_width(8);
  auto* end = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  end->pack_end(next_, Gtk::PACK_SHRINK);
  end->pack_end(done_, Gtk::PACK_SHRINK);
  auto* start = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  start->pack_start(back_, Gtk::PACK_SHRINK);
  bar_.pack_start(*start);
  bar_.pack_start(position_);
  bar_.pack_start(*end);

  pack_start(*carousel_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(bar_, Gtk::PACK_SHRINK);
  show_all();
  bindNode(bar_, current_, [this] {
    showBar();
    fadeIn(position_);
  });
  // Sets the bar for the starting page 0 before any page change. With a single page, last is
  // already true, so done shows and back and next stay hidden.
  showBar();
}

void IntroPage::moveTo(int index) {
  // Out-of-range indexes are ignored, so back on the first page or next on the last does nothing.
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  hdy_carousel_scroll_to(HDY_CAROUSEL(carousel_->gobj()), pages_[index]->gobj());
}

void IntroPage::showBar() {
  const int shown = current();
  // Example: with 3 pages on index 2, 2 + 1 >= 3 marks the last page and the label reads "3 / 3".
  const bool last = shown + 1 >= static_cast<int>(pages_.size());
  back_.set_visible(shown > 0);
  next_.set_visible(!last);
  done_.set_visible(last);
  position_.set_text(std::to_string(shown + 1) + " / " + std::to_string(pages_.size()));
}

}  // namespace tessel::view
