/*
 * Turns each change of the search entry into one search task held in `running_`, and resets the
 * older task before starting the next. The task shows the spinner and passes each batch of found
 * chats to `addFound`. `addFound` merges the batch into `groups_`, kept in history order, and
 * rebuilds `rows_`, the flat list of headings and hits that the results list draws through
 * `bindRow`. `finish` stops the spinner and progress bar on every way out, and the task then picks
 * the stack page: results, empty or error. `choose` maps a row back to its group and hit, records
 * where to open the chat, closes the page and opens the chat.
 */
#include "quorix_app/view/home/search_page.h"

#include <glibmm/markup.h>
#include <gtkmm/image.h>

#include <algorithm>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/chat_card.h"
#include "quorix_app/view/home/history_page.h"
#include "quorix_app/view/home/search_result_row.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/utils/time_text.h"

namespace quorix::view {
namespace {

using home::home;

// Sizes in pixels for the result rows and the spinner.
constexpr int rowHeight = 40;
constexpr int resultInset = 11;
// The spinner's width, height and top margin all use this value, so it sits one spinner's height
// below the bar.
constexpr int spinnerSize = 50;

// A chat's heading: its title, and the time of its last message when it has one.
std::pair<std::string, std::string> headingOf(const chat::ChatHistory& chat) {
  // A chat with no items has no last time, so its heading then shows the title alone.
  const auto last = chat.items.lastCreatedAt();
  return {chatTitle(chat), last ? tessel::ymdhms(last->micros) : std::string()};
}

}  // namespace

ChatSearchPage::ChatSearchPage(std::string initKeyword, std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      onClose_(std::move(onClose)),
      bar_("", [this] { onClose_(); }),
      results_(
          {rowHeight, resultInset, false},
          [this] {
            // The list makes rows and reuses them for other indices, so a click looks up the row's
            // current index instead of keeping the one it was made for.
            auto* row = Gtk::make_managed<SearchResultRow>();
            row->signal_clicked().connect([this, row] {
              // `indexOf` gives nothing for a row that is not placed at the moment, and the click
              // is then ignored.
              if (const auto index = results_.indexOf(*row)) choose(*index);
            });
            return row;
          },
          [this](Gtk::Widget& row, size_t index) { bindRow(row, index); }),
      empty_(Gtk::ORIENTATION_VERTICAL, 6),
      error_(Gtk::ORIENTATION_VERTICAL, 6) {
  entry_.set_hexpand(true);
  entry_.set_max_width_chars(48);
  entry_.set_text(initKeyword);
  entry_.signal_search_changed().connect([this] { onQueryChanged(); });
  entry_.signal_stop_search().connect([this] { onClose_(); });
  // Enter opens the first chat found, at its first hit.
  entry_.signal_activate().connect([this] {
    // With no rows Enter does nothing. When rows exist, row 0 is always a heading, and `choose`
    // opens that heading's chat at its first hit.
    if (!rows_.empty()) choose(0);
  });
  bar_.setCustomTitle(entry_);
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);

  spinner_.set_size_request(spinnerSize, spinnerSize);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_START);
  spinner_.set_margin_top(spinnerSize);
  // The spinner shows no text, so screen readers get this name instead.
  spinner_.get_accessible()->set_name(l10n::l10n.searching());

  auto* emptyIcon = Gtk::make_managed<Gtk::Image>();
  emptyIcon->set_from_icon_name("edit-find-symbolic", Gtk::ICON_SIZE_DIALOG);
  emptyIcon->set_pixel_size(64);
  emptyIcon->get_style_context()->add_class("dim-label");
  // The translated text is escaped, so any markup characters in it show as written.
  emptyTitle_.set_markup("<span size=\"large\" weight=\"bold\">" +
                         Glib::Markup::escape_text(l10n::l10n.searchNoResults()) + "</span>");
  emptyTip_.set_text(l10n::l10n.searchNoResultsTip());
  emptyTip_.get_style_context()->add_class("dim-label");
  emptyTip_.set_line_wrap(true);
  emptyTip_.set_justify(Gtk::JUSTIFY_CENTER);
  empty_.pack_start(*emptyIcon, Gtk::PACK_SHRINK, 6);
  empty_.pack_start(emptyTitle_, Gtk::PACK_SHRINK);
  empty_.pack_start(emptyTip_, Gtk::PACK_SHRINK);
  empty_.set_valign(Gtk::ALIGN_CENTER);
  empty_.set_margin_start(17);
  empty_.set_margin_end(17);

  errorTitle_.set_markup("<b>" + Glib::Markup::escape_text(l10n::l10n.attention()) + "</b>");
  errorText_.set_line_wrap(true);
  errorText_.set_selectable(true);
  for (Gtk::Label* label : {&errorTitle_, &errorText_}) {
    label->set_xalign(0);
    error_.pack_start(*label, Gtk::PACK_SHRINK);
  }
  error_.set_margin_top(17);
  error_.set_margin_start(17);
  error_.set_margin_end(17);
  // The stack pages are named; `search`, `onQueryChanged` and `addFound` switch between them by
  // these names, and `shown()` reports them.
  body_.add(results_, "results");
  body_.add(spinner_, "loading");
  body_.add(empty_, "empty");
  body_.add(error_, "error");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Focus goes to the entry without selecting `initKeyword`, so typing adds to it.
  entry_.grab_focus_without_selecting();
  // `query_` starts unset, so this first call never returns early. An empty keyword shows the
  // empty results; any other keyword starts its search at once.
  onQueryChanged();
}

void ChatSearchPage::onQueryChanged() {
  std::string query = entry_.get_text();
  // Setting the same text again (as the delayed signal of the first text does) is no new query.
  if (query == query_) return;
  query_ = query;
  // This drops the running search, so its batches cannot reach the `groups_` cleared below.
  running_.reset();
  groups_.clear();
  layOutRows();
  // An empty list, scrolled to the top, leaves nothing of the old query on screen while the new
  // one runs.
  results_.jumpTo(0);
  if (query.empty()) {
    // A dropped search may have left the spinner and progress running, so they are stopped here
    // too.
    finish();
    body_.set_visible_child("results");
    return;
  }
  running_.start(search(std::move(query)));
}

tessel::Task<void> ChatSearchPage::search(std::string query) {
  // `searching_` stays true until `finish` runs on one of the exits below.
  searching_ = true;
  body_.set_visible_child("loading");
  spinner_.start();
  try {
    co_await home::searchChats(
        home::searchScope(home().allHistories, store::Stores::history().box()), std::move(query),
        [this](std::vector<home::ChatFound> found, double progress) {
          addFound(std::move(found));
          entry_.set_progress_fraction(progress);
        });
  } catch (const std::exception&) {
    tessel::Loggers::app().warning("Search failed", std::current_exception());
    finish();
    errorText_.set_text(tessel::errorMessageOf(std::current_exception()));
    body_.set_visible_child("error");
    co_return;
  }
  finish();
  // `addFound` may already show the results. No groups at the end means the empty page.
  body_.set_visible_child(groups_.empty() ? "empty" : "results");
}

// Stops only the indicators; the task in `running_` is left alone.
void ChatSearchPage::finish() {
  searching_ = false;
  spinner_.stop();
  entry_.set_progress_fraction(0);
}

// Chats come in the order the workers read them; the list keeps the history's order.
void ChatSearchPage::addFound(std::vector<home::ChatFound> found) {
  // An empty batch changes nothing: the layout is kept and the spinner stays up.
  if (found.empty()) return;
  for (home::ChatFound& each : found) {
    // `groups_` stays sorted by order. Example: with orders 2 and 7 held, a chat of order 5 goes
    // between them, and a later batch for order 7 appends its hits to that group.
    const auto at = std::ranges::lower_bound(groups_, each.order, {}, &Group::order);
    if (at != groups_.end() && at->order == each.order) {
      for (home::SearchHit& hit : each.hits) at->hits.push_back(std::move(hit));
    } else {
      groups_.insert(at, Group{std::move(each.chat), each.order, std::move(each.hits)});
    }
  }
  // `rows_` is rebuilt after every batch, so a row's index can shift when earlier chats arrive.
  layOutRows();
  body_.set_visible_child("results");
}

// Example: groups with two hits and with none give rows {0,–}, {0,0}, {0,1}, {1,–}, a count of 4.
void ChatSearchPage::layOutRows() {
  rows_.clear();
  for (size_t group = 0; group < groups_.size(); ++group) {
    rows_.push_back({group, std::nullopt});
    for (size_t hit = 0; hit < groups_[group].hits.size(); ++hit) rows_.push_back({group, hit});
  }
  results_.setCount(rows_.size());
}

void ChatSearchPage::bindRow(Gtk::Widget& widget, size_t index) {
  // The cast holds because the list's row factory makes only `SearchResultRow` widgets.
  auto& row = static_cast<SearchResultRow&>(widget);
  const Row& shown = rows_.at(index);
  const Group& group = groups_.at(shown.group);
  if (shown.hit) {
    row.showHit(group.hits.at(*shown.hit));
  } else {
    const auto [title, when] = headingOf(*group.chat);
    row.showChat(title, when);
  }
}

// A heading opens its chat at the first message found in it, if any.
void ChatSearchPage::choose(size_t index) {
  const Row& row = rows_.at(index);
  const Group& group = groups_.at(row.group);
  // The id is copied because `onClose_` may destroy the page, and `groups_` with it.
  const std::string chatId = group.chat->id;
  if (!group.hits.empty()) {
    // A heading has no hit index, so it opens at the group's first hit. A group with no hits opens
    // its chat without a target.
    const home::SearchHit& hit = group.hits.at(row.hit.value_or(0));
    home().openAt = home::OpenAt{chatId, hit.itemId, query_.value_or("")};
  }
  // From here on the page may be gone; only `chatId` and state outside the page are used.
  onClose_();
  // If the history list is on screen it scrolls to the chat and opens it; otherwise the home state
  // switches chat directly.
  if (HistoryPage* history = HistoryPage::onScreen()) {
    history->gotoHistory(chatId);
    history->openChat(chatId);
  } else {
    home::switchChat(chatId);
  }
}

}  // namespace quorix::view
