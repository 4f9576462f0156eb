/*
 * Tests ChatSearchPage against a fixed set of chats that are put into the history store and into
 * home()'s chat map, with a FakeUiPort serving as home().ui. The fixture stores four chats with
 * distinct names and contents, followed by twenty fillers. open() packs a fresh search page beside
 * either the HistoryPage or a ChatPage in one window. Searches finish asynchronously, so each test
 * calls waitForEnd before reading shownRows, which turns each result row into one line of text.
 * The destructor removes every stored chat and resets home state, so that later tests meet the
 * store and home() as the app sets them up at start.
 */
#include "quorix_app/view/home/search_page.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/view/home/chat_page.h"
#include "quorix_app/view/home/history_page.h"
#include "quorix_app/view/home/search_result_row.h"
#include "support/fake_ui_port.h"
#include "support/screenshot.h"
#include "support/transcript_page.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/time_text.h"

namespace quorix::view {
namespace {

using home::home;
using tessel::testing::waitUntil;
using namespace std::chrono_literals;

// One fixed time for every message, so every heading shows the same time text and the expectations
// can build it with ymdhms.
constexpr int64_t lastMessageAt = 1709611567000000;  // 2024-03-05T04:06:07Z

// Every message is a user message with id "<chat id>-<index>", so the 46th message of "long" is
// "long-45", the id the hit test finds in the transcript.
store::ChatRef makeChat(const std::string& id, std::optional<std::string> name,
                        std::vector<std::string> messages) {
  auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  chat->id = id;
  chat->name = std::move(name);
  for (size_t index = 0; index < messages.size(); ++index) {
    chat::ChatHistoryItem item = chat::ChatHistoryItem::single(
        chat::ChatRole::user, messages[index], tessel::store::DateTime{lastMessageAt});
    item.id = id + "-" + std::to_string(index);
    chat->items.edit().push_back(std::move(item));
  }
  return chat;
}

// Chats stored in the history box and listed on the home screen, the first ones newest.
class ChatSearchPageTest : public ::testing::Test {
 protected:
  ChatSearchPageTest() {
    std::vector<std::string> long_(60, "more of the same");
    // All 60 lines are alike except index 45, so "zebra" matches one line only, far down the chat.
    long_[45] = "the rare zebra crossing";
    // "lower" has no name and shows as Untitled, and its second message contains "hello". "caps"
    // has no messages, so it can match only by name. "other" matches neither query used with these
    // chats.
    std::vector<store::ChatRef> chats = {
        makeChat("lower", std::nullopt, {"first", "well, hello there"}),
        makeChat("other", "Groceries", {"milk"}), makeChat("caps", "HELLO WORLD", {}),
        makeChat("long", "Long talk", long_)};
    // Enough older chats that the history list can scroll to any of the first ones.
    for (int i = 0; i < 20; ++i) {
      chats.push_back(makeChat("filler-" + std::to_string(i), "Filler", {"nothing to see"}));
    }
    std::vector<home::ChatMap::Entry> listed;
    for (const store::ChatRef& chat : chats) {
      // The puts are started without waiting; the list the page searches is the ChatMap set below.
      tessel::spawn(store::Stores::history().put(chat));
      listed.emplace_back(chat->id, chat);
      stored_.push_back(chat->id);
    }
    // The map keeps the vector's order, which is the order the results appear in: "lower" before
    // "caps".
    home().allHistories = home::ChatMap(std::move(listed));
    home().historyRN.notify();
    // "other" is current at the start, so choosing a result visibly changes curChatId.
    home().curChatId = "other";
    home().isWide.setValue(true);
    home().ui = &ui_;
    window_.set_default_size(720, 640);
    window_.add(box_);
  }

  // Later tests meet the history and the home state as the app leaves them at start.
  ~ChatSearchPageTest() override {
    // Each removal is waited for, so no stored chat outlives the test.
    for (const std::string& id : stored_) tessel::runUntil(store::Stores::history().remove(id));
    home().ui = nullptr;
    home().openAt.reset();
    // Reloads the map from the store, now without the test's chats, and switchChat() then picks a
    // chat from it.
    home().allHistories = home::ChatMap(store::Stores::history().fetchAll());
    home::switchChat();
  }

  // Opens the page with `keyword` beside a history list, as the app stacks them.
  ChatSearchPage& open(const std::string& keyword, Gtk::Widget& beside) {
    // closed_ counts each call of the close callback: a chosen row, Enter and the back button each
    // add one.
    page_ = std::make_unique<ChatSearchPage>(keyword, [this] { ++closed_; });
    page_->set_size_request(360, -1);
    box_.pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
    box_.pack_start(beside, Gtk::PACK_EXPAND_WIDGET);
    window_.show_all();
    return *page_;
  }
  ChatSearchPage& open(const std::string& keyword) { return open(keyword, history_); }

  SearchResultRow& row(size_t index) {
    // rowFor can return null for a row that has not been built, and row() does not check for it;
    // shownRows does.
    return *static_cast<SearchResultRow*>(page_->results().rowFor(index));
  }
  // Each row as it reads: headings with their time, hits as "> line [marked]".
  std::vector<std::string> shownRows() {
    std::vector<std::string> rows;
    for (size_t i = 0; i < page_->results().count(); ++i) {
      auto* shown = static_cast<SearchResultRow*>(page_->results().rowFor(i));
      if (!shown) {
        rows.push_back("(not built)");
      } else {
        // A hit reads as "> well, hello there [hello]"; a heading reads as its text alone, such as
        // "HELLO WORLD".
        rows.push_back(shown->isHit() ? "> " + shown->text() + " [" + shown->marked() + "]"
                                      : shown->text());
      }
    }
    return rows;
  }

  void waitForEnd() {
    // Waits until no search is running and the window is drawn, then runs the loop 20ms more.
    waitUntil([this] { return !page_->searching(); });
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(20ms);
  }

  testing::FakeUiPort ui_;
  std::vector<std::string> stored_;
  Gtk::Window window_;
  Gtk::Box box_;
  HistoryPage history_;
  std::unique_ptr<ChatSearchPage> page_;
  int closed_ = 0;
};

TEST_F(ChatSearchPageTest, ShowsEachFoundChatWithItsMatchingLinesInListOrder) {
  ChatSearchPage& page = open("Hello");
  EXPECT_EQ(page.entry().get_text(), "Hello");
  // Right after opening, the search is still running, so the page shows its loading state.
  EXPECT_EQ(page.shown(), "loading") << "the search runs on the workers";
  waitForEnd();
  EXPECT_EQ(page.shown(), "results");
  const std::string when = tessel::ymdhms(lastMessageAt);
  // Headings use " · " between name and time, while the accessible names below use ", ". "caps"
  // matches by name only, so it has a heading and no hit rows.
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"Untitled · " + when,
                                                   "> well, hello there [hello]", "HELLO WORLD"}));
  EXPECT_EQ(row(0).get_accessible()->get_name(), "Untitled, " + when);
  EXPECT_EQ(row(1).get_accessible()->get_name(), "well, hello there");
  tessel::testing::saveScreenshot(window_, "chat_search_results");
}

TEST_F(ChatSearchPageTest, ANewerQueryReplacesTheResultsAndNothingFoundSaysSo) {
  ChatSearchPage& page = open("");
  waitForEnd();
  // An empty query finds nothing, yet the page shows the results view, not the empty one.
  EXPECT_EQ(page.results().count(), 0u) << "an empty query finds nothing";
  EXPECT_EQ(page.shown(), "results");

  // Each query starts at once, without the entry's typing delay.
  const auto search = [&page](const char* query) {
    page.entry().set_text(query);
    g_signal_emit_by_name(page.entry().gobj(), "search-changed");
  };
  // "hello" starts before the "milk" run has finished, and only the newer run's three rows may
  // remain.
  search("milk");
  search("hello");
  waitForEnd();
  EXPECT_EQ(shownRows().size(), 3u);
  EXPECT_EQ(shownRows().back(), "HELLO WORLD") << "the dropped run for milk never lands";

  search("nowhere at all");
  waitForEnd();
  // A query that matches nothing switches the page to its empty state.
  EXPECT_EQ(page.shown(), "empty");
  tessel::testing::saveScreenshot(window_, "chat_search_empty");

  // As the entry's clear icon does.
  page.entry().set_text("");
  // Clearing the text empties the results without waiting for a search.
  EXPECT_EQ(page.results().count(), 0u);
}

TEST_F(ChatSearchPageTest, ChoosingAChatOrPressingEnterClosesTheSearchAndShowsIt) {
  ChatSearchPage& page = open("hello world");
  waitForEnd();
  ASSERT_EQ(shownRows(), std::vector<std::string>{"HELLO WORLD"});
  row(0).clicked();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(home().curChatId, "caps");
  waitUntil([this] { return !history_.list().animating(); });
  // "caps" is third in the history list, so the list scrolls two item heights to bring it to the
  // top.
  EXPECT_EQ(history_.list().offset(), 2 * HistoryPage::historyItemHeight);

  // Enter in the entry takes the first chat found.
  home::switchChat("other");
  // Enter takes the first result, "caps", even though "other" was made current just before.
  page.entry().activate();
  EXPECT_EQ(closed_, 2);
  EXPECT_EQ(home().curChatId, "caps");

  page.backButton().clicked();
  EXPECT_EQ(closed_, 3);
}

TEST_F(ChatSearchPageTest, ChoosingAHitOpensTheChatAtThatMessageWithTheMatchMarked) {
  ChatPage chatPage;
  // Beside a ChatPage, so choosing a hit can be checked in the transcript itself; the uppercase
  // query matches lowercase text.
  open("ZEBRA", chatPage);
  waitForEnd();
  ASSERT_EQ(shownRows(), (std::vector<std::string>{"Long talk · " + tessel::ymdhms(lastMessageAt),
                                                   "> the rare zebra crossing [zebra]"}));
  row(1).clicked();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(home().curChatId, "long");
  const std::string mark = "document.querySelector('[data-id=\"long-45\"] mark.search-mark')";
  // Waits until the mark exists and its rectangle lies wholly inside the viewport, which shows the
  // chat scrolled to message 45.
  testing::waitForPage(chatPage.transcript(),
                       "(() => { const m = " + mark +
                           "; if (!m) return false; const r = m.getBoundingClientRect();"
                           " return r.top >= 0 && r.bottom <= innerHeight; })()");
  EXPECT_EQ(testing::pageValue(chatPage.transcript(), mark + ".textContent"), "zebra");
  tessel::testing::saveScreenshot(window_, "chat_search_opened_at_hit");

  // The next click takes the mark away and leaves the text as it was.
  testing::pageValue(chatPage.transcript(),
                     "document.dispatchEvent(new PointerEvent('pointerdown')); true");
  // After the pointer event the mark element is gone.
  EXPECT_EQ(testing::pageValue(chatPage.transcript(), mark + " === null"), "true");
  // The body's text is the same as before marking, so the mark added and removed no characters.
  EXPECT_EQ(testing::pageValue(chatPage.transcript(),
                               "document.querySelector('[data-id=\"long-45\"] .body').textContent"
                               ".trim()"),
            "the rare zebra crossing");
}

}  // namespace
}  // namespace quorix::view
