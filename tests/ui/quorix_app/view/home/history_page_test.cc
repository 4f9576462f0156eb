/*
 * Exercises HistoryPage on its own inside a small window, with the shared home() state as its data
 * source. The fixture empties the history store and resets home() before each test, and reloads
 * home() from the store afterwards. Each test fills home().allHistories either through the store
 * (loadStoredChats) or in memory only (loadManyChats), then calls historyRN.notify() so the page
 * rebuilds. It drives rows by their buttons and checks home() state and the list's offsets. The
 * timestamps kept in tessel::Funcs::startTimeMap() for "history_item" and "calcChatLocateBtn" are
 * erased before each tap or scroll, so one step is not dropped as too close to the one before.
 */
#include "quorix_app/view/home/history_page.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/home_ui_port.h"
#include "support/dialog_driver.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/funcs.h"
#include "tessel/utils/iso_time.h"

namespace quorix::view {
namespace {

using home::home;
using home::HomePageEnum;
using tessel::runUntil;
using tessel::testing::buttonLabelled;
using tessel::testing::findAll;
using tessel::testing::openDialog;
using tessel::testing::waitUntil;
using namespace std::chrono_literals;

// Every row has this fixed height, so the list's offset for row n is n * rowHeight, as
// GotoHistoryAnimatesToTheChatsRow checks for row 5.
constexpr int rowHeight = HistoryPage::historyItemHeight;

// Builds an unsaved chat; with no lastMessageAge it has no items at all, which is what makes it
// count as empty when deleted.
store::ChatRef makeChat(const std::string& id, std::optional<std::string> name,
                        std::optional<std::chrono::seconds> lastMessageAge) {
  auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  chat->id = id;
  chat->name = std::move(name);
  if (lastMessageAge) {
    // The message is dated lastMessageAge before now, in microseconds, so 90s gives a subtitle age
    // of "1 minute" and 25h gives "1 day".
    const int64_t at = tessel::nowMicros() - std::chrono::microseconds(*lastMessageAge).count();
    chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, "hi " + id,
                                                               tessel::store::DateTime{at}));
  }
  return chat;
}

// `count` chats in memory only, "chat-0" the newest, each with one message.
void loadManyChats(size_t count) {
  std::vector<home::ChatMap::Entry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string id = "chat-" + std::to_string(i);
    // Chat i is i seconds old, so the order of the entries and the ages agree: "chat-0" is newest
    // and row 0.
    entries.emplace_back(id, makeChat(id, "Chat " + std::to_string(i), std::chrono::seconds(i)));
  }
  home().allHistories = home::ChatMap(std::move(entries));
  // Rows rebuild only on this notification; assigning allHistories alone is not enough.
  home().historyRN.notify();
}

class HistoryPageTest : public ::testing::Test {
 protected:
  // The message callback passed to the port does nothing, so tests never wait on it.
  HistoryPageTest() : port_(window_, snackBars_, [](const std::string&) {}) {
    // Stored chats left by an earlier test are removed one by one, and each removal runs to
    // completion before the next.
    for (const auto& [id, chat] : store::Stores::history().fetchAll()) {
      runUntil(store::Stores::history().remove(id));
    }
    home().allHistories = home::ChatMap();
    home().historyRN.notify();
    home().curChatId.reset();
    // Zero clears any remembered "don't ask again" choice, so the first delete of a chat with
    // messages asks again.
    home().delRememberedAt = 0;
    home().isWide.setValue(false);
    home().curPage.setValue(HomePageEnum::history);
    // Deleting a chat with messages asks for confirmation only while this setting is on.
    runUntil(store::Stores::setting().confrimDel().put(true));
    // Taps and scrolls in one test must not be dropped by the gap after another's.
    tessel::Funcs::startTimeMap().erase("history_item");
    tessel::Funcs::startTimeMap().erase("calcChatLocateBtn");

    window_.set_default_size(420, 640);
    snackBars_.add(page_);
    window_.add(snackBars_);
    window_.show_all();
  }

  // Later tests meet the home state as the app leaves it at start.
  ~HistoryPageTest() override {
    // Rebuilds the map from whatever the test left in the store, then switchChat with no id picks
    // the current chat again.
    home().allHistories = home::ChatMap(store::Stores::history().fetchAll());
    home::switchChat();
  }

  // Three stored chats as the history store orders them: the empty one, then the newest
  // last message first.
  void loadStoredChats() {
    for (const auto& chat :
         {makeChat("recent", std::nullopt, 90s), makeChat("old", "Old trip", 25h),
          makeChat("fresh", "Fresh", std::nullopt)}) {
      // Each put completes before the next, so fetchAll below sees all three chats.
      runUntil(store::Stores::history().put(chat));
      // Let go, as chats read from their box are: the rows show what their summaries hold.
      chat->items.release();
    }
    // The order comes from the store's fetchAll: "fresh" with no messages first, then "recent" and
    // then "old".
    home().allHistories = home::ChatMap(store::Stores::history().fetchAll());
    // "recent" becomes current, which is why row 1 later carries the "current" style class.
    home::switchChat("recent");
    home().historyRN.notify();
    settle();
  }

  // Lets bound nodes redraw and the list lay its rows out.
  void settle() {
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(30ms);
  }

  // rowAt gives null for rows the list has not built, so this throws to fail the test clearly
  // instead of crashing on null.
  HistoryRow& row(size_t index) {
    HistoryRow* found = page_.rowAt(index);
    if (!found) throw tessel::Error("row " + std::to_string(index) + " is not in view");
    return *found;
  }

  Gtk::Window window_;
  tessel::view::SnackBarHost snackBars_;
  HomeUiPort port_;
  HistoryPage page_;
};

TEST_F(HistoryPageTest, ShowsTheNewestChatAtTheBottomWithNamesAndAges) {
  loadStoredChats();
  ASSERT_EQ(page_.list().count(), 3u);
  struct Expected {
    const char* id;
    std::string title;
    std::string subtitle;
  };
  const Expected expected[] = {
      {"fresh", "Fresh", "0 messages"},
      {"recent", l10n::l10n.untitled(), "1 message · 1 minute"},
      {"old", "Old trip", "1 message · 1 day"},
  };
  // Each row must start higher than the one before it, so the first comparison is against the
  // window's full height.
  int previousTop = window_.get_height();
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].id);
    HistoryRow& shown = row(i);
    EXPECT_EQ(shown.chatId(), expected[i].id);
    EXPECT_EQ(shown.title(), expected[i].title);
    EXPECT_EQ(shown.subtitle(), expected[i].subtitle);
    EXPECT_EQ(shown.get_style_context()->has_class("current"), i == 1);
    int top = 0;
    int ignored = 0;
    shown.translate_coordinates(page_, 0, 0, ignored, top);
    // Y grows downwards, so a smaller top means higher on screen: row 0 sits at the bottom and row
    // 2 at the top.
    EXPECT_LT(top, previousTop) << "each older chat sits above the newer one";
    previousTop = top;
  }
  // The newest row rests on the bottom edge, inside the list's inset.
  int bottom = 0;
  int ignored = 0;
  row(0).translate_coordinates(page_, 0, row(0).get_allocated_height(), ignored, bottom);
  // The one-pixel tolerance absorbs rounding in the allocation.
  EXPECT_NEAR(bottom, page_.get_allocated_height() - 11 - 4, 1);
  tessel::testing::saveScreenshot(window_, "history_page_three_chats");
}

TEST_F(HistoryPageTest, TappingARowShowsTheChatAndTheChatPageWhenNarrow) {
  loadStoredChats();
  struct Case {
    bool wide;
    HomePageEnum page;
    bool showsChatPage;
  };
  // The chat page is shown only when the window is narrow and the history page is in front; on the
  // chat page, or in a wide layout, the tap only switches chats.
  for (const Case& each :
       {Case{false, HomePageEnum::history, true}, Case{false, HomePageEnum::chat, false},
        Case{true, HomePageEnum::chat, false}}) {
    SCOPED_TRACE(::testing::Message() << each.wide << static_cast<int>(each.page));
    home::switchChat("recent");
    home().isWide.setValue(each.wide);
    home().curPage.setValue(each.page);
    int shownChatPage = 0;
    page_.setOnShowChat([&shownChatPage] { ++shownChatPage; });
    // Cleared on each pass so the three taps in quick succession all count.
    tessel::Funcs::startTimeMap().erase("history_item");
    // Row 2 is "old", so each tap moves the current chat away from "recent".
    row(2).openButton().clicked();
    EXPECT_EQ(home().curChatId, "old");
    EXPECT_EQ(shownChatPage, each.showsChatPage ? 1 : 0);
  }
  settle();
  EXPECT_TRUE(row(2).get_style_context()->has_class("current"));
  EXPECT_FALSE(row(1).get_style_context()->has_class("current"));
}

TEST_F(HistoryPageTest, RenamesThroughTheRowsButton) {
  loadStoredChats();
  row(1).renameButton().clicked();
  Gtk::MessageDialog& dialog = openDialog();
  Gtk::Entry* field = findAll<Gtk::Entry>(dialog).at(0);
  EXPECT_EQ(field->get_text(), "");
  field->set_text("Weekend plans");
  buttonLabelled(dialog, tessel::l10n::LibL10n::current().ok()).clicked();
  waitUntil([this] { return row(1).title() == "Weekend plans"; });
  EXPECT_EQ(home().allHistories.entries().at(1).first, "recent");
}

TEST_F(HistoryPageTest, DeletesEmptyChatsAtOnceAndAsksAgainAfterThirtySeconds) {
  loadStoredChats();
  // Deleting "fresh" leaves "recent" as row 0 for the next step.
  row(0).deleteButton().clicked();  // "fresh" has no messages: no question
  EXPECT_FALSE(home().allHistories.contains("fresh"));
  settle();
  ASSERT_EQ(page_.list().count(), 2u);

  row(0).deleteButton().clicked();  // "recent"
  // Choosing the remember option opens a thirty-second window in which later deletes skip the
  // question.
  buttonLabelled(openDialog(), l10n::l10n.remember30s()).clicked();
  waitUntil([] { return !home().allHistories.contains("recent"); });
  tessel::testing::waitUntilDialogsClosed();
  settle();

  const store::ChatRef another = makeChat("another", std::nullopt, 5s);
  runUntil(store::Stores::history().put(another));
  // putFirst puts "another" at the newest end, so it becomes row 0.
  home().allHistories.putFirst(another);
  home().historyRN.notify();
  settle();
  ASSERT_EQ(row(0).chatId(), "another");
  row(0).deleteButton().clicked();
  EXPECT_FALSE(home().allHistories.contains("another")) << "remembered: no question";
  settle();

  // Backdating by 30001 ms puts the remembered choice just past thirty seconds, so the next delete
  // asks again.
  home().delRememberedAt = tessel::nowMillis() - 30001;
  row(0).deleteButton().clicked();  // "old"
  // Closing the dialog without picking a button is the dismissal case.
  openDialog().close();
  tessel::testing::waitUntilDialogsClosed();
  EXPECT_TRUE(home().allHistories.contains("old")) << "dismissing deletes nothing";
}

TEST_F(HistoryPageTest, LocateButtonShowsWhileTheCurrentRowIsAThirdOutOfView) {
  loadManyChats(40);
  home::switchChat("chat-0");
  home().isWide.setValue(true);
  settle();
  struct Case {
    double offset;
    bool shown;
  };
  // Row 0 spans offsets 0 to 73 from the bottom; a third of it is 24.3.
  for (const Case& each : {Case{0, false}, Case{24, false}, Case{25, true}, Case{300, true}}) {
    SCOPED_TRACE(each.offset);
    tessel::Funcs::startTimeMap().erase("calcChatLocateBtn");
    // jumpTo updates locateHistoryBtn at once, but the revealer follows only after settle().
    page_.list().jumpTo(each.offset);
    EXPECT_EQ(home().locateHistoryBtn.value(), each.shown);
    settle();
    EXPECT_EQ(page_.locateRevealer().get_reveal_child(), each.shown);
  }
  tessel::testing::saveScreenshot(window_, "history_page_locate_button");

  // Another chat on screen is tested at once, without waiting for a scroll.
  home::switchChat("chat-6");
  // Row 6 begins at 6 * rowHeight from the bottom, inside the view scrolled to 300, so the button
  // hides at once without any scroll.
  settle();
  EXPECT_FALSE(page_.locateRevealer().get_reveal_child()) << "row 6 is in view at 300";
  home::switchChat("chat-0");
  settle();
  EXPECT_TRUE(page_.locateRevealer().get_reveal_child());

  // The narrow layout's chat page has no room for it.
  home().isWide.setValue(false);
  home().curPage.setValue(HomePageEnum::chat);
  settle();
  EXPECT_FALSE(page_.locateRevealer().get_reveal_child());
  home().curPage.setValue(HomePageEnum::history);
  settle();
  EXPECT_TRUE(page_.locateRevealer().get_reveal_child());

  // Its tap brings the current row back.
  page_.locateButton().clicked();
  waitUntil([this] { return !page_.list().animating(); });
  // Offset 0 is row 0's position, where the current chat "chat-0" sits.
  EXPECT_EQ(page_.list().offset(), 0);
  // The animation's last step may fall within the gap after the one before; the next scroll
  // event settles the button.
  tessel::testing::runFor(15ms);
  // Jumping to the offset the list is already at still sends the scroll event that recalculates
  // the button.
  page_.list().jumpTo(0);
  settle();
  EXPECT_FALSE(page_.locateRevealer().get_reveal_child());
}

TEST_F(HistoryPageTest, GotoHistoryAnimatesToTheChatsRow) {
  loadManyChats(40);
  settle();
  page_.list().jumpTo(900);
  // An id not in allHistories starts no animation and leaves the offset where it was.
  page_.gotoHistory("nowhere");
  EXPECT_FALSE(page_.list().animating());

  page_.gotoHistory("chat-0");
  EXPECT_TRUE(page_.list().animating());
  waitUntil([this] { return !page_.list().animating(); });
  EXPECT_EQ(page_.list().offset(), 0);

  page_.gotoHistory("chat-5");
  waitUntil([this] { return !page_.list().animating(); });
  // Scrolling puts the row's bottom edge at the list's bottom edge, so row 5 lies at 5 *
  // rowHeight.
  EXPECT_EQ(page_.list().offset(), 5 * rowHeight);
  EXPECT_EQ(row(5).chatId(), "chat-5");
}

TEST_F(HistoryPageTest, TenThousandChatsBuildOnlyAScreenfulOfRows) {
  loadManyChats(10000);
  settle();
  // Integer division gives the rows that fit whole, and the two extra are for the rows cut off at
  // the top and bottom edges.
  const auto screenful = static_cast<size_t>(page_.list().viewportHeight() / rowHeight) + 2;
  EXPECT_LE(page_.list().builtRows(), screenful);
  EXPECT_EQ(row(0).title(), "Chat 0");

  // A jump deep into the list must build rows there without building those in between, as the
  // count check after the last jump shows.
  page_.list().jumpTo(5000.0 * rowHeight);
  settle();
  EXPECT_EQ(row(5000).title(), "Chat 5000");
  // maxOffset brings the oldest row, 9999, into view at the top.
  page_.list().jumpTo(page_.list().maxOffset());
  settle();
  EXPECT_EQ(row(9999).title(), "Chat 9999");
  EXPECT_LE(page_.list().builtRows(), screenful);
  tessel::testing::saveScreenshot(window_, "history_page_ten_thousand_top");
}

}  // namespace
}  // namespace quorix::view
