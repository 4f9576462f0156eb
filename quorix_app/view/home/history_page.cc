/*
 * Shows the chat histories as a recycled list of HistoryRow widgets, with a locate button that
 * scrolls to the chat on screen. The list gets rows from the factory and binds each to the id at
 * its index in chatIds_, which redraw refills from home().allHistories whenever historyRN changes.
 * Scrolling and chat switches feed showLocateButton, which stores its verdict in
 * home().locateHistoryBtn; updateLocateButton combines that node with the page and layout nodes to
 * show or hide the button. pageOnScreen keeps the most recently built HistoryPage for onScreen
 * until that page is destroyed.
 */
#include "quorix_app/view/home/history_page.h"

#include <gtkmm/cssprovider.h>

#include <chrono>

#include "quorix_app/core/home/history_actions.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/funcs.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/time_text.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

using home::home;

constexpr int listInset = 11;
// Duration of gotoHistory's scroll animation.
constexpr auto gotoDuration = std::chrono::milliseconds(450);
constexpr auto locateFadeMs = 200;

HistoryPage*& pageOnScreen() {
  // Holds the page built last; the destructor clears it only if it is still that page.
  static HistoryPage* page = nullptr;
  return page;
}

void installStyle() {
  // A static local runs its initializer once, so the CSS provider is added to the screen only for
  // the first page.
  static const bool installed = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".locate-history-btn { padding: 9px; min-width: 0; min-height: 0; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
}

std::string ago(int64_t lastMicros) {
  // Passes last minus now, negative for a past time: a message 90 s old gives -90 s.
  return tessel::toAgoStr(std::chrono::microseconds(lastMicros - tessel::nowMicros()));
}

}  // namespace

HistoryRow::HistoryRow(std::function<void(const std::string&)> onOpen)
    : titleWatch_([this] { bind(chatId_); }), onOpen_(std::move(onOpen)) {
  // Reads chatId_ at click time, so a recycled row opens the chat it is bound to now.
  openButton().signal_clicked().connect([this] { onOpen_(chatId_); });
  addAction(rename_, "document-edit-symbolic", l10n::l10n.rename());
  addAction(delete_, "user-trash-symbolic", tessel::l10n::LibL10n::current().delete_());
  rename_.signal_clicked().connect([this] { tessel::spawn(home::onTapRenameChat(chatId_)); });
  delete_.signal_clicked().connect([this] { tessel::spawn(home::onTapDeleteChat(chatId_)); });
}

void HistoryRow::bind(const std::string& chatId) {
  chatId_ = chatId;
  // Follows the node of this chat only.
  titleWatch_.watch(home().historyRowRN(chatId));
  const store::ChatRef chat = home().allHistories.find(chatId);
  // A chat removed since the list was drawn leaves its row empty.
  for (Gtk::Widget* part : get_children()) part->set_visible(chat != nullptr);
  if (!chat) return;
  setTexts(chatTitle(*chat), chatSubtitle(*chat, &ago));
  // Marks the row of the chat on screen.
  setCurrent(home().curChatId == chatId);
}

HistoryPage::HistoryPage()
    : list_(
          {historyItemHeight, listInset, true},
          [this] {
            return Gtk::make_managed<HistoryRow>(
                [this](const std::string& chatId) { onRowTapped(chatId); });
          },
          [this](Gtk::Widget& row, size_t index) {
            // Indices stay below chatIds_.size(), the count last given to the list.
            static_cast<HistoryRow&>(row).bind(chatIds_.at(index));
          }) {
  installStyle();
  pageOnScreen() = this;
  add(list_);

  iconButton(locateButton_, "find-location-symbolic", 17, l10n::l10n.locateChat());
  locateButton_.get_style_context()->add_class("circular");
  locateButton_.get_style_context()->add_class("osd");
  locateButton_.get_style_context()->add_class("locate-history-btn");
  locateButton_.signal_clicked().connect([this] {
    // Does nothing without a chat on screen.
    if (home().curChatId) gotoHistory(*home().curChatId);
  });
  locateButton_.show();
  locate_.add(locateButton_);
  locate_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  locate_.set_transition_duration(locateFadeMs);
  locate_.set_halign(Gtk::ALIGN_END);
  locate_.set_valign(Gtk::ALIGN_END);
  locate_.set_margin_end(17);
  locate_.set_margin_bottom(17);
  // A hidden button must not catch clicks meant for the rows beneath it.
  locate_.property_child_revealed().signal_changed().connect([this] {
    if (!locate_.get_child_revealed()) locate_.hide();
  });
  // Keeps show_all below from showing the revealer; updateLocateButton alone decides.
  locate_.set_no_show_all(true);
  add_overlay(locate_);

  list_.signalScrolled().connect([this] { locateHistoryListener(); });
  tessel::view::bindNode(*this, home().historyRN, [this] { redraw(); });
  // The mark of the chat on screen, and whether its row is in view now that it is another.
  tessel::view::bindNode(*this, home().chatRN, [this] {
    list_.rebindAll();
    showLocateButton();
  });
  // The ages of last messages.
  tessel::view::bindNode(*this, home().timeRN, [this] { list_.rebindAll(); });
  tessel::view::bindNode(*this, home().locateHistoryBtn, [this] { updateLocateButton(); });
  tessel::view::bindNode(*this, home().curPage, [this] { updateLocateButton(); });
  tessel::view::bindNode(*this, home().isWide, [this] { updateLocateButton(); });
  redraw();
  updateLocateButton();
  show_all();
}

HistoryPage::~HistoryPage() {
  if (pageOnScreen() == this) pageOnScreen() = nullptr;
}

HistoryPage* HistoryPage::onScreen() { return pageOnScreen(); }

void HistoryPage::gotoHistory(const std::string& chatId) {
  // A chat missing from the histories is ignored.
  const auto index = home().allHistories.indexOf(chatId);
  if (!index) return;
  // Rows have a fixed height, so the offset is index times that height: the chat at index 4
  // scrolls to 4 × historyItemHeight.
  list_.animateTo(static_cast<double>(*index) * historyItemHeight, gotoDuration);
}

void HistoryPage::openChat(const std::string& chatId) {
  home::switchChat(chatId);
  // In the narrow layout, moves on to the chat page unless it is already shown, and only when a
  // callback is set.
  if (!home().isWide.value() && home().curPage.value() != home::HomePageEnum::chat && onShowChat_) {
    onShowChat_();
  }
}

void HistoryPage::redraw() {
  chatIds_.clear();
  chatIds_.reserve(home().allHistories.size());
  // Same order as the histories, so list indices and history indices agree.
  for (const auto& entry : home().allHistories.entries()) chatIds_.push_back(entry.first);
  list_.setCount(chatIds_.size());
}

void HistoryPage::onRowTapped(const std::string& chatId) {
  // The key "history_item" is shared by all rows, so taps on different rows are throttled
  // together.
  tessel::Funcs::throttle([this, &chatId] { openChat(chatId); }, "history_item", 70);
}

void HistoryPage::locateHistoryListener() {
  // Scroll events are throttled under their own key before the visibility check runs.
  tessel::Funcs::throttle([this] { showLocateButton(); }, "calcChatLocateBtn", 10);
}

// Shown while the row of the chat on screen is more than the tolerance out of view.
void HistoryPage::showLocateButton() {
  const auto found =
      home().curChatId ? home().allHistories.indexOf(*home().curChatId) : std::nullopt;
  const double index = found ? static_cast<double>(*found) : -1;
  const double rowHeight = historyItemHeight;
  const double offset = list_.offset();
  // With offset 0, a viewport of 500 and rows of 60, index 7 (420–480) counts as visible, while
  // index 8 (480–540) counts only if the tolerance is at least 40.
  const bool visible =
      offset - historyLocateTollerance <= index * rowHeight &&
      offset + list_.viewportHeight() + historyLocateTollerance >= (index + 1) * rowHeight;
  // Stored in the home state, where updateLocateButton, bound to that node, picks it up.
  home().locateHistoryBtn.setValue(!visible);
}

void HistoryPage::updateLocateButton() {
  // In the narrow layout the button belongs to the history page only.
  const bool onThisPage =
      home().isWide.value() || home().curPage.value() == home::HomePageEnum::history;
  const bool shown = onThisPage && home().locateHistoryBtn.value();
  // Shown before revealing so the fade-in can play; hiding waits for the fade-out through
  // child-revealed.
  if (shown) locate_.show();
  locate_.set_reveal_child(shown);
}

}  // namespace quorix::view
