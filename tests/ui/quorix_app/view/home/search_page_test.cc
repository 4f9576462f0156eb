#include "quorix_app/view/home/search_page.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/view/home/history_page.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/utils/time_text.h"

namespace quorix::view {
namespace {

using home::home;
using tessel::testing::waitUntil;
using namespace std::chrono_literals;

constexpr int64_t lastMessageAt = 1709611567000000;  // 2024-03-05T04:06:07Z

store::ChatRef makeChat(const std::string& id, std::optional<std::string> name,
                        std::vector<std::string> messages) {
  auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  chat->id = id;
  chat->name = std::move(name);
  for (auto& text : messages) {
    chat->items.edit().push_back(chat::ChatHistoryItem::single(
        chat::ChatRole::user, text, tessel::store::DateTime{lastMessageAt}));
  }
  return chat;
}

class ChatSearchPageTest : public ::testing::Test {
 protected:
  ChatSearchPageTest() {
    std::vector<home::ChatMap::Entry> chats;
    for (const auto& chat :
         {makeChat("lower", std::nullopt, {"first", "well, hello there"}),
          makeChat("other", "Groceries", {"milk"}), makeChat("caps", "HELLO WORLD", {})}) {
      chats.emplace_back(chat->id, chat);
    }
    // Enough older chats that the history list can scroll to any of the first ones.
    for (int i = 0; i < 20; ++i) {
      const std::string id = "filler-" + std::to_string(i);
      chats.emplace_back(id, makeChat(id, "Filler", {"nothing to see"}));
    }
    home().allHistories = home::ChatMap(std::move(chats));
    home().historyRN.notify();
    home().curChatId = "other";
    home().isWide.setValue(true);
    window_.set_default_size(480, 640);
    window_.add(box_);
  }

  // Later tests meet the home state as the app leaves it at start.
  ~ChatSearchPageTest() override {
    home().allHistories = home::ChatMap(store::Stores::history().fetchAll());
    home::switchChat();
  }

  // Opens the page with `keyword` beside a history list, as the app stacks them.
  ChatSearchPage& open(const std::string& keyword) {
    page_ = std::make_unique<ChatSearchPage>(keyword, [this] { ++closed_; });
    box_.pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
    box_.pack_start(history_, Gtk::PACK_EXPAND_WIDGET);
    window_.show_all();
    return *page_;
  }

  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    for (size_t i = 0; i < page_->results().count(); ++i) {
      auto* card = static_cast<ChatCard*>(page_->results().rowFor(i));
      titles.push_back(card ? card->title() : "(not built)");
    }
    return titles;
  }

  void waitForResults() {
    waitUntil([this] { return page_->shown() == "results"; });
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(20ms);
  }

  Gtk::Window window_;
  Gtk::Box box_;
  HistoryPage history_;
  std::unique_ptr<ChatSearchPage> page_;
  int closed_ = 0;
};

TEST_F(ChatSearchPageTest, FindsLowerCaseTextAndCapitalNamesForTheInitialKeyword) {
  ChatSearchPage& page = open("Hello");
  EXPECT_EQ(page.entry().get_text(), "Hello");
  EXPECT_EQ(page.shown(), "loading") << "the search runs on a worker";
  waitForResults();
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Untitled", "HELLO WORLD"}));
  auto* first = static_cast<ChatCard*>(page.results().rowFor(0));
  EXPECT_EQ(first->subtitle(), "2 messages · " + tessel::ymdhms(lastMessageAt));
  EXPECT_EQ(static_cast<ChatCard*>(page.results().rowFor(1))->subtitle(), "0 messages");
  tessel::testing::saveScreenshot(page, "chat_search_results");
}

TEST_F(ChatSearchPageTest, ANewerQueryReplacesTheResultsOfAnOlderOne) {
  ChatSearchPage& page = open("");
  waitForResults();
  EXPECT_EQ(page.results().count(), 0u) << "an empty query finds nothing";

  // Each query starts at once, without the entry's typing delay.
  const auto search = [&page](const char* query) {
    page.entry().set_text(query);
    g_signal_emit_by_name(page.entry().gobj(), "search-changed");
  };
  std::vector<size_t> countsShown;
  page.results().signalScrolled().connect(
      [&page, &countsShown] { countsShown.push_back(page.results().count()); });
  search("milk");
  search("hello");
  waitUntil([&page] { return page.results().count() == 2; });
  tessel::testing::runFor(200ms);
  waitForResults();
  EXPECT_EQ(std::count(countsShown.begin(), countsShown.end(), 1), 0)
      << "the dropped run for milk never lands";
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Untitled", "HELLO WORLD"}));

  // As the entry's clear icon does.
  page.entry().set_text("");
  EXPECT_EQ(page.results().count(), 0u);
}

TEST_F(ChatSearchPageTest, ChoosingAResultClosesTheSearchAndShowsTheChat) {
  ChatSearchPage& page = open("hello world");
  waitForResults();
  ASSERT_EQ(shownTitles(), std::vector<std::string>{"HELLO WORLD"});
  static_cast<ChatCard*>(page.results().rowFor(0))->openButton().clicked();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(home().curChatId, "caps");
  waitUntil([this] { return !history_.list().animating(); });
  EXPECT_EQ(history_.list().offset(), 2 * HistoryPage::historyItemHeight);

  page.backButton().clicked();
  EXPECT_EQ(closed_, 2);
}

}  // namespace
}  // namespace quorix::view
