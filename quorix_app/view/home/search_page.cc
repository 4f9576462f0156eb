#include "quorix_app/view/home/search_page.h"

#include <glibmm/markup.h>

#include "quorix_app/core/home/chat_search.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/chat_card.h"
#include "quorix_app/view/home/history_page.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/utils/time_text.h"

namespace quorix::view {
namespace {

using home::home;

constexpr int resultInset = 11;
constexpr int spinnerSize = 50;

}  // namespace

ChatSearchPage::ChatSearchPage(std::string initKeyword, std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      onClose_(std::move(onClose)),
      bar_("", [this] { onClose_(); }),
      results_(
          {HistoryPage::historyItemHeight, resultInset, false},
          [this] {
            auto* card = Gtk::make_managed<ChatCard>();
            card->openButton().signal_clicked().connect([this, card] {
              if (const auto index = results_.indexOf(*card)) choose(found_.at(*index)->id);
            });
            return card;
          },
          [this](Gtk::Widget& row, size_t index) {
            const chat::ChatHistory& chat = *found_.at(index);
            static_cast<ChatCard&>(row).setTexts(chatTitle(chat),
                                                 chatSubtitle(chat, &tessel::ymdhms));
          }),
      error_(Gtk::ORIENTATION_VERTICAL, 6) {
  entry_.set_hexpand(true);
  entry_.set_max_width_chars(48);
  entry_.set_text(initKeyword);
  entry_.signal_search_changed().connect([this] { onQueryChanged(); });
  entry_.signal_stop_search().connect([this] { onClose_(); });
  bar_.setCustomTitle(entry_);
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);

  spinner_.set_size_request(spinnerSize, spinnerSize);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_START);
  spinner_.set_margin_top(spinnerSize);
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
  body_.add(results_, "results");
  body_.add(spinner_, "loading");
  body_.add(error_, "error");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  entry_.grab_focus_without_selecting();
  onQueryChanged();
}

void ChatSearchPage::onQueryChanged() {
  std::string query = entry_.get_text();
  // Setting the same text again (as the delayed signal of the first text does) is no new query.
  if (query == query_) return;
  query_ = query;
  if (query.empty()) {
    running_.reset();
    showResults({});
    return;
  }
  running_.start(search(std::move(query)));
}

tessel::Task<void> ChatSearchPage::search(std::string query) {
  body_.set_visible_child("loading");
  spinner_.start();
  std::vector<store::ChatRef> found;
  try {
    found = co_await home::searchChats(home::snapshotChats(home().allHistories), std::move(query));
  } catch (const std::exception&) {
    tessel::Loggers::app().warning("Search failed", std::current_exception());
    spinner_.stop();
    errorText_.set_text(tessel::errorMessageOf(std::current_exception()));
    body_.set_visible_child("error");
    co_return;
  }
  showResults(std::move(found));
}

void ChatSearchPage::showResults(std::vector<store::ChatRef> found) {
  spinner_.stop();
  found_ = std::move(found);
  results_.setCount(found_.size());
  results_.jumpTo(0);
  body_.set_visible_child("results");
}

void ChatSearchPage::choose(std::string chatId) {
  onClose_();
  if (HistoryPage* history = HistoryPage::onScreen()) {
    history->gotoHistory(chatId);
    history->openChat(chatId);
  } else {
    home::switchChat(chatId);
  }
}

}  // namespace quorix::view
