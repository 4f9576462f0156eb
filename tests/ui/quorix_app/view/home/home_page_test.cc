/*
 * Drives the whole home page in a real application window: layout by width, navigation keys,
 * sending through a fake model service, the rendered transcript, sharing, attachments, per-chat
 * settings, deep links, window shortcuts and spelling. The HomePageTest fixture (and
 * HomeShortcutsTest, its ApplicationWindowTest alias) provides helpers such as resize, pressKey,
 * press, sendThroughTheButton and startSlowAnswer. Tests act through widgets and then wait on
 * shared home() state rather than sleeping for fixed times. Transcript checks are script
 * expressions evaluated in the chat's rendered page; they are built from the lastBody and
 * lastBodyText prefixes and compared as text. Any platform port a test provides, such as a
 * clipboard or file selector, is removed again at its end so it does not leak into later tests.
 */
#include "quorix_app/view/home/home_page.h"

#include <gspell/gspell.h>
#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/listbox.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>

#include "build_settings.h"
#include "quorix_app/app/my_app.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/links/app_link.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/history_page.h"
#include "quorix_app/view/home/window_shortcuts.h"
#include "support/app_window_test.h"
#include "support/dialog_driver.h"
#include "support/fake_model_service.h"
#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "support/transcript_page.h"
#include "support/wait_until.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/view/app_theme.h"
#include "ui/quorix_app/view/home/home_page_test.h"

namespace quorix::view {
namespace {

using home::HomePageEnum;
using HomeShortcutsTest = ApplicationWindowTest;

// The shortcuts window shown over the test's window, if any.
GtkWidget* shownShortcuts() {
  // Every toplevel is scanned and the last visible shortcuts window wins; when none is visible the
  // result stays null.
  GtkWidget* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* each = toplevels; each; each = each->next) {
    if (GTK_IS_SHORTCUTS_WINDOW(each->data) && gtk_widget_get_visible(GTK_WIDGET(each->data))) {
      shown = GTK_WIDGET(each->data);
    }
  }
  // Only the list is freed; the windows in it stay alive.
  g_list_free(toplevels);
  return shown;
}

// Each resize flips the page back to chat, since the history page was put in front first and every
// case expects the chat page afterwards.
TEST_F(HomePageTest, WideWindowsShowTheListBesideTheChatAndNarrowOnesOneAtATime) {
  struct Case {
    int width;
    bool wide;
    int inputBarLeft;
  };
  // The list takes 30 % of the width within 200 and 400 pixels; the bar sits under the chat
  // column when wide and spans the page when narrow.
  for (const Case& c : {Case{1600, true, 401}, Case{960, true, 289}, Case{640, true, 201},
                        Case{639, false, 0}, Case{400, false, 0}}) {
    SCOPED_TRACE(c.width);
    home::home().curPage.setValue(HomePageEnum::history);
    // The wide limit lies between 639 and 640 pixels, so these two cases bracket it.
    resize(c.width);
    EXPECT_EQ(home::home().isWide.value(), c.wide);
    EXPECT_EQ(home::home().curPage.value(), HomePageEnum::chat);
    EXPECT_TRUE(page().inputBar().get_mapped());
    // For example, 960 pixels gives a list of 30 % = 288, and the bar starts one pixel past it at
    // 289; 1600 would give 480, capped at 400, so 401; 640 would give 192, raised to 200, so 201.
    EXPECT_EQ(leftOf(page().inputBar()), c.inputBarLeft);
  }
  tessel::testing::saveScreenshot(window_, "home_narrow");
  // The list's page spans the narrow window like the chat's.
  tessel::runUntil(page().switchPage(HomePageEnum::history));
  tessel::testing::waitUntilDrawn(window_);
  // 400 is the narrow window's width from the last case above, so the list fills it.
  EXPECT_EQ(HistoryPage::onScreen()->get_allocated_width(), 400);
  tessel::testing::saveScreenshot(window_, "home_narrow_history");
  resize(960);
  tessel::testing::saveScreenshot(window_, "home_wide");
}

TEST_F(HomePageTest, ANarrowWindowReachesTheListByItsButtonAndTheBackKeys) {
  resize(960);
  Gtk::Button& back = page().titleBar().historyButton();
  EXPECT_FALSE(back.get_visible()) << "the list is beside the chat";
  resize(480);
  EXPECT_TRUE(back.get_visible());
  tessel::testing::saveScreenshot(window_, "home_narrow_chat");

  // The back button shows only in the narrow layout, and only while the chat page is in front.
  back.clicked();
  tessel::testing::waitUntil([] { return home::home().curPage.value() == HomePageEnum::history; });
  tessel::testing::waitUntil([&] { return !back.get_visible(); });
  // Alt+Left and a bare Escape each go back from the chat page to the list.
  for (const auto& [key, state] :
       {std::pair{GDK_KEY_Left, GDK_MOD1_MASK}, std::pair{GDK_KEY_Escape, GdkModifierType(0)}}) {
    tessel::runUntil(page().switchPage(HomePageEnum::chat));
    tessel::testing::waitUntil([] { return home::home().curPage.value() == HomePageEnum::chat; });
    EXPECT_TRUE(pressKey(key, state)) << key;
    tessel::testing::waitUntil(
        [] { return home::home().curPage.value() == HomePageEnum::history; });
  }
  resize(960);
  // pressKey returning false means no handler took the key.
  EXPECT_FALSE(pressKey(GDK_KEY_Escape, GdkModifierType(0))) << "nothing to go back to when wide";
}

TEST_F(HomePageTest, ControlEnterSendsTheFieldOnlyWhenItHoldsTextAndHomeIsOnTop) {
  useFakeService();
  page().inputBar().newChatButton().clicked();
  // The new chat button leaves the field empty, and Control+Enter is then passed on to other
  // handlers.
  EXPECT_FALSE(pressControlEnter()) << "an empty field lets the key through";

  page().inputBar().input().setText("hello");
  // A route pushed over home counts as "another page on top", and pop returns home to the top.
  app_->navigator().go("/debug");
  EXPECT_FALSE(pressControlEnter()) << "another page is on top";
  app_->navigator().pop();

  // The fake service answers the next request to this path by streaming the two chunks, which join
  // into "Hi!".
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf({"Hi", "!"}));
  // A single request confirms that the two rejected presses sent nothing.
  EXPECT_TRUE(pressControlEnter());
  tessel::testing::waitUntil([] {
    return home::home().loadingChatIds.empty() && home::home().curChat()->items->size() == 2;
  });
  EXPECT_EQ(page().inputBar().input().text(), "");
  EXPECT_EQ(home::home().curChat()->items->back().content.at(0).raw, "Hi!");
  EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(HomePageTest, SharingAsTextPutsTheChatsMarkdownOnTheDesktopsClipboard) {
  useFakeService();
  // The avatar setting is the first line of the copied text.
  tessel::runUntil(store::Stores::setting().avatar().put("🧐"));
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf({"Hi", "!"}));
  sendThroughTheButton("hello");
  tessel::testing::waitUntil([] {
    return home::home().loadingChatIds.empty() && home::home().curChat()->items->size() == 2;
  });
  // The clipboard port is registered only after sending, just before sharing needs it.
  tessel::platform::gtk::registerClipboard();

  page().titleBar().shareButton().clicked();
  Gtk::MessageDialog& question = tessel::testing::openDialog();
  tessel::testing::waitUntilDrawn(question);
  tessel::testing::saveScreenshot(question, "share_question");
  // The second row of the share question's list is the choice that copies the chat as text.
  tessel::testing::findAll<Gtk::ListBox>(question).at(0)->get_row_at_index(1)->activate();

  const auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  tessel::testing::waitUntil([&] { return clipboard->wait_is_text_available(); });
  // The format is avatar, question, robot mark and answer, each on its own line, with a trailing
  // newline.
  EXPECT_EQ(clipboard->wait_for_text(), "🧐\nhello\n🤖\nHi!\n");
  tessel::platform::Ports::remove<tessel::platform::Clipboard>();
}

TEST_F(HomePageTest, TheChatsOwnSwitchesAreStoredAsTheyAreFlipped) {
  tessel::testing::waitUntil([] { return home::home().curChat() != nullptr; });
  page().inputBar().settingsButton().clicked();
  Gtk::MessageDialog& dialog = tessel::testing::openDialog();
  auto switches = tessel::testing::findAll<Gtk::Switch>(dialog);
  // The switches are picked by position, so their count is checked first.
  ASSERT_EQ(switches.size(), 3u);
  // Switch 2 goes on first so that the later head-tail switch can be seen turning it off.
  switches[2]->set_active(true);
  switches[0]->set_active(true);
  tessel::testing::waitUntilDrawn(dialog);
  EXPECT_FALSE(switches[2]->get_active()) << "head-tail mode turns the other off";
  EXPECT_TRUE(home::home().curChat()->settings->headTailMode);
  tessel::testing::saveScreenshot(dialog, "chat_settings_dialog");
  tessel::testing::buttonLabelled(dialog, tessel::l10n::LibL10n::current().ok()).clicked();
  tessel::testing::waitUntilDialogsClosed();
}

// Attachments go through a fake file selector whose chosen path is set directly.
TEST_F(HomePageTest, AnAttachmentUpToTenMebibytesIsSavedAndClearingDeletesIt) {
  auto selector = std::make_shared<tessel::testing::FakeFileSelector>();
  tessel::platform::Ports::provide<tessel::platform::FileSelector>(selector);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "picked.bin";
  // Writing one byte creates the file, and resize_file below then sets its exact size.
  std::ofstream(file) << "x";
  selector->chosen = file.string();

  // One byte over the limit is rejected with a snack bar, and nothing is picked.
  std::filesystem::resize_file(file, home::FilePicked::maxBytes + 1);
  page().inputBar().attachButton().clicked();
  tessel::testing::waitUntil([&] { return app_->snackBars().shown(); });
  EXPECT_NE(app_->snackBars().text().find("10 MB"), std::string::npos) << app_->snackBars().text();
  EXPECT_FALSE(home::home().filePicked.value());

  // Exactly maxBytes is the largest size accepted.
  std::filesystem::resize_file(file, home::FilePicked::maxBytes);
  page().inputBar().attachButton().clicked();
  tessel::testing::waitUntil([] { return home::home().filePicked.value().has_value(); });
  const home::FilePicked picked = *home::home().filePicked.value();
  // The picked file is copied to picked.local, and the copy keeps the full size.
  EXPECT_EQ(std::filesystem::file_size(picked.local), home::FilePicked::maxBytes);

  // With a file already picked, the attach button opens a question offering to clear it.
  page().inputBar().attachButton().clicked();
  Gtk::MessageDialog& dialog = tessel::testing::openDialog();
  // Clearing deletes the local copy, which the wait checks on disk.
  tessel::testing::buttonLabelled(dialog, tessel::l10n::LibL10n::current().clear()).clicked();
  tessel::testing::waitUntil([&] { return !std::filesystem::exists(picked.local); });
  tessel::testing::waitUntilDialogsClosed();
  EXPECT_FALSE(home::home().filePicked.value());
  tessel::platform::Ports::remove<tessel::platform::FileSelector>();
  std::filesystem::remove(file);
}

TEST_F(HomePageTest, AStreamedAnswerGrowsInThePageAndIsStoredWhenItEnds) {
  useFakeService();
  // The chunks are markdown: joined they give "Hello, world!", and the "**world**" part must
  // render as bold.
  service_.enqueue("/chat/completions",
                   tessel::testing::FakeModelService::streamOf({"Hello", ", ", "**world**", "!"}));
  sendThroughTheButton("Greet me");
  waitForTranscript(lastBodyText + ".includes('Hello, world!')");
  EXPECT_EQ(transcript(lastBody + ".querySelector('strong').textContent"), "world");
  tessel::testing::waitUntil([] { return home::home().loadingChatIds.empty(); });
  EXPECT_FALSE(page().inputBar().showsStop());
  // The answer-end marker appears only for answers that stop early, so after a normal end there is
  // none.
  waitForTranscript(lastBody + ".querySelector('.answer-end') == null");
  // The chat counts as stored only once the store holds the question and the answer, two items.
  const std::string id = *home::home().curChatId;
  tessel::testing::waitUntil([&id] {
    for (const auto& [storedId, chat] : store::Stores::history().fetchAll()) {
      if (storedId == id) return chat->items->size() == 2;
    }
    return false;
  });
  tessel::testing::saveScreenshot(window_, "home_streamed_answer");
}

// A new exchange comes into view at once when the setting says so, wherever the wheel left
// the chat; otherwise the chat stays where it was read.
TEST_F(HomePageTest, ANewExchangeScrollsIntoViewOnlyWhenTheSettingSaysSo) {
  useFakeService();
  // Sixty paragraphs make the transcript taller than the view, so there is room to scroll.
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf(
                                            std::vector<std::string>(60, "Line\n\n")));
  sendThroughTheButton("Talk");
  tessel::testing::waitUntil([] { return home::home().loadingChatIds.empty(); });
  const std::string maxScroll = "(document.scrollingElement.scrollHeight - innerHeight)";
  struct Case {
    const char* name;
    bool scrollBottom;
    bool wheelUp;
  };
  const Case cases[] = {
      {"at the end", true, false},
      {"read higher up", true, true},
      {"read higher up, setting off", false, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    tessel::runUntil(store::Stores::setting().scrollBottom().put(each.scrollBottom));
    // Turning the wheel upward moves the view off the bottom; otherwise it stays at the end the
    // first answer left it at.
    testing::turnWheel(page().chatPage().transcript(), each.wheelUp,
                       std::chrono::milliseconds(300));
    tessel::testing::runFor(std::chrono::milliseconds(400));
    const std::string before = transcript("scrollY");
    // The view must be at the maximum scroll exactly when the wheel was not turned up, or the case
    // would not test what it claims.
    ASSERT_EQ(before == transcript(maxScroll), !each.wheelUp);

    service_.enqueue("/chat/completions",
                     tessel::testing::FakeModelService::streamOf({"Short", " answer"}));
    page().inputBar().input().setText("Again");
    page().inputBar().sendButton().clicked();
    tessel::testing::waitUntil([] { return home::home().loadingChatIds.empty(); });
    waitForTranscript(lastBodyText + ".includes('Short answer')");
    tessel::testing::runFor(std::chrono::milliseconds(400));
    // When the setting is on, the view ends at the bottom even after scrolling up; when off,
    // scrollY stays as it was.
    if (each.scrollBottom) {
      EXPECT_EQ(transcript("scrollY === " + maxScroll), "true");
    } else {
      EXPECT_EQ(transcript("scrollY"), before);
    }
  }
  // The setting is put back on so later tests start with the default.
  tessel::runUntil(store::Stores::setting().scrollBottom().put(true));
}

TEST_F(HomePageTest, TheModelsThinkingShowsWhileItThinksAndFoldsAwayForTheAnswer) {
  using tessel::testing::FakeModelService;
  useFakeService();
  // One reasoning chunk, one answer chunk, then a usage-only chunk with no choices that carries
  // the token counts.
  auto reply = FakeModelService::streamOfChunks(
      {FakeModelService::deltaChunk("reasoning_content", "Six **times** seven."),
       FakeModelService::deltaChunk("content", "42"),
       R"({"choices":[],"usage":{"prompt_tokens":12,"completion_tokens":34}})"});
  // Long enough between chunks for the page to be seen thinking on a busy machine.
  reply.chunkGapMs = 1000;
  service_.enqueue("/chat/completions", std::move(reply));
  sendThroughTheButton("Six times seven?");
  const std::string section = lastBody + "?.querySelector('details.reasoning')";
  // While thinking, the reasoning section is open and its phase is "thinking".
  waitForTranscript(section + "?.dataset.phase === 'thinking' && " + section + "?.open");
  // Once the answer arrives, the section folds closed with phase "done", while its markdown stays
  // rendered.
  waitForTranscript(section + ".dataset.phase === 'done' && !" + section + ".open && " +
                    lastBodyText + ".includes('42')");
  EXPECT_EQ(transcript(section + ".querySelector('strong').textContent"), "times");
  // The usage line shows the prompt and completion counts from the last chunk.
  waitForTranscript(lastBody + ".querySelector('.usage')?.textContent === '" +
                    l10n::l10n.tokenUsage("12", "34") + "'");
}

TEST_F(HomePageTest, AnErrorBlockSaysWhatHappenedFirstAndFoldsItsDetails) {
  useFakeService();
  // A 401 with an error body takes the error path in place of a stream.
  service_.enqueue("/chat/completions", {401, R"({"error":{"message":"Incorrect API key"}})"});
  sendThroughTheButton("Hi");
  waitForTranscript(lastBody + "?.querySelector('details') != null");
  // The block's first paragraph states the status and the service's message.
  EXPECT_EQ(transcript(lastBody + ".querySelector('p').textContent"),
            l10n::l10n.serviceStatusError("401", "Incorrect API key"));
  EXPECT_EQ(transcript(lastBody + ".querySelector('details').open"), "false");
  EXPECT_EQ(transcript(lastBody + ".querySelector('summary').textContent"), l10n::l10n.details());
  const std::string details = transcript(lastBody + ".querySelector('details pre').textContent");
  // The folded details name the failed request by method and full URL.
  EXPECT_NE(details.find("POST " + service_.baseUrl() + "/chat/completions"), std::string::npos);
  // The "#0 " frame marker must not appear, so no stack trace reaches the details.
  EXPECT_EQ(details.find("#0 "), std::string::npos) << "the program's trace stays in the log";
  // Software rendering under the test display takes a moment to repaint.
  tessel::testing::runFor(std::chrono::milliseconds(1000));
  tessel::testing::saveScreenshot(window_, "home_error_block");
}

TEST_F(HomePageTest, StoppingKeepsWhatArrivedMarksItAndFreesTheChat) {
  // startSlowAnswer, from the fixture, keeps the answer streaming long enough to stop it midway.
  startSlowAnswer();
  tessel::testing::waitUntil([&] { return page().inputBar().showsStop(); });
  // While an answer streams, the send button acts as the stop button.
  page().inputBar().sendButton().clicked();
  tessel::testing::waitUntil(
      [] { return !home::home().loadingChatIds.contains(*home::home().curChatId); });
  tessel::testing::waitUntil([&] { return !page().inputBar().showsStop(); });
  waitForTranscript(lastBody + ".querySelector('.answer-end')?.offsetParent != null");
  EXPECT_EQ(transcript(lastBody + ".querySelector('.answer-end').textContent"),
            l10n::l10n.answerStopped());
  tessel::testing::waitUntil([&] { return !service_.streamEnds().empty(); });
  EXPECT_LT(service_.streamEnds().front().sent, 400u) << "the connection was closed";
  // Software rendering under the test display takes a moment to repaint.
  tessel::testing::runFor(std::chrono::milliseconds(1000));
  tessel::testing::saveScreenshot(window_, "home_stopped_answer");
}

TEST_F(HomePageTest, TheFirstChatSentFromTheHelpChatJoinsTheList) {
  useFakeService();
  // The help chat is an example chat built from localized text and the build's links.
  auto help = std::make_shared<chat::ChatHistory>(chat::ChatHistory::example(
      l10n::l10n.help(),
      l10n::l10n.initChatHelp(build_settings::issueUrl, build_settings::schemeDocUrl)));
  // Putting it first and switching to it makes it the current chat.
  home::home().allHistories.putFirst(help);
  home::home().historyRN.notify();
  home::switchChat(help->id);
  tessel::testing::waitUntilDrawn(window_);
  HistoryPage& list = *HistoryPage::onScreen();
  const size_t before = list.list().count();

  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf({"Hi"}));
  page().inputBar().input().setText("Hello");
  page().inputBar().sendButton().clicked();
  tessel::testing::waitUntil([] { return home::home().loadingChatIds.empty(); });
  tessel::testing::waitUntilDrawn(window_);
  // Sending from the help chat starts a new chat instead of writing into it.
  EXPECT_NE(home::home().curChatId, help->id);
  // The new chat adds one row, and it is the newest, at row 0.
  EXPECT_EQ(list.list().count(), before + 1);
  HistoryRow* newest = list.rowAt(0);
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->chatId(), *home::home().curChatId);
}

TEST_F(HomePageTest, AnOpenLinkToNoChatSaysSoAndKeepsTheNarrowWindowAsItWas) {
  resize(480);
  HomeTitleBar& bar = page().titleBar();
  const std::optional<std::string> shown = home::home().curChatId;
  // Neither a title nor a chat id that matches nothing opens a chat.
  for (const std::string query : {"title=Nothing", "chatId=gone"}) {
    SCOPED_TRACE(query);
    // The link still counts as handled (true), and the failure is shown only as a snack bar.
    EXPECT_TRUE(tessel::runUntil(links::AppLink::handle(
        tessel::app_link::Link::parse(std::string(build_settings::linkScheme) + "://chat/open?" +
                                      query),
        home::home().ui)));
    tessel::testing::waitUntil([&] { return app_->snackBars().shown(); });
    EXPECT_EQ(app_->snackBars().text(), l10n::l10n.chatNotFound());
    // The current chat, page and title bar buttons stay as they were in the narrow window.
    EXPECT_EQ(home::home().curChatId, shown);
    EXPECT_EQ(home::home().curPage.value(), HomePageEnum::chat);
    EXPECT_TRUE(bar.historyButton().get_visible());
    EXPECT_TRUE(bar.shareButton().get_visible());
  }
  tessel::testing::runFor(std::chrono::milliseconds(400));
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "open_link_no_chat_narrow");
  resize(960);
}

TEST_F(HomePageTest, ALinkThatWouldChangeTheProfileAsksWithCancelAndOkAndHidesTheKey) {
  const chat::ChatConfig before = res::OpenAICfg::current();
  const std::string key = "sk-0123456789abcdefWXYZ";
  tessel::app_link::DeepLinks::process(
      tessel::app_link::Link::parse(std::string(build_settings::linkScheme) +
                                    "://chat/set?openAiKey=" + key),
      home::home().ui);
  Gtk::MessageDialog& dialog = tessel::testing::openDialog();
  const std::string body = dialog.property_secondary_text().get_value();
  // The dialog shows only the key's last characters, so "WXYZ" appears and the "sk-0" start does
  // not.
  EXPECT_NE(body.find("WXYZ"), std::string::npos) << body;
  EXPECT_EQ(body.find("sk-0"), std::string::npos) << body;
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "set_link_dialog");
  const auto& lib = tessel::l10n::LibL10n::current();
  // The OK button is only looked up here, not pressed; the test then cancels.
  tessel::testing::buttonLabelled(dialog, lib.ok());
  // Cancelling leaves the current model config equal to the one saved before the link.
  tessel::testing::buttonLabelled(dialog, lib.cancel()).clicked();
  tessel::testing::waitUntilDialogsClosed();
  EXPECT_EQ(res::OpenAICfg::current(), before);
}

TEST_F(HomeShortcutsTest, TheCommonKeysReachTheirActionsWhileHomeIsOnTop) {
  // Control+? is bound to the window's help overlay action.
  EXPECT_EQ(application_->get_actions_for_accel("<Primary>question"),
            std::vector<Glib::ustring>{"win.show-help-overlay"});
  press("<Primary>question");
  GtkWidget* shortcuts = shownShortcuts();
  ASSERT_NE(shortcuts, nullptr);
  gtk_widget_hide(shortcuts);

  // Control+N adds a chat at the front, makes it current and focuses the message field.
  const size_t chats = home::home().allHistories.size();
  press("<Primary>n");
  EXPECT_EQ(home::home().allHistories.size(), chats + 1);
  const std::string newest = *home::home().curChatId;
  EXPECT_EQ(home::home().allHistories.entries().front().first, newest);
  EXPECT_TRUE(page().inputBar().input().field().is_focus());

  // Page Down moves to the next chat in list order, index 1, and Page Up returns to the newest.
  press("<Primary>Page_Down");
  EXPECT_EQ(home::home().allHistories.indexOf(*home::home().curChatId), 1u);
  press("<Primary>Page_Up");
  EXPECT_EQ(*home::home().curChatId, newest);

  page().titleBar().searchButton().grab_focus();
  // Focus starts on the search button so the check shows that Control+L moved it.
  press("<Primary>l");
  EXPECT_TRUE(page().inputBar().input().field().is_focus());

  press("<Primary>f");
  EXPECT_EQ(topRoute(), "/search");
  // A page over the home page keeps the keys from the chats under it.
  press("<Primary>n");
  // While /search is on top, Control+N adds no chat.
  EXPECT_EQ(home::home().allHistories.size(), chats + 1);
  backToHome();

  press("<Primary>comma");
  tessel::testing::waitUntil([&] { return topRoute() == "/settings"; });
  backToHome();
}

TEST_F(HomeShortcutsTest, TheShortcutsWindowOutlivesTheWindowBuiltAgainAndFollowsTheTheme) {
  press("<Primary>question");
  GtkWidget* shortcuts = shownShortcuts();
  ASSERT_NE(shortcuts, nullptr);
  gtk_widget_hide(shortcuts);
  // The window's actions made again, as after a change of language, and then a change of
  // theme: the parts a destroyed shortcuts window leaves behind would fail at the theme.
  installWindowShortcuts(window_, {});
  // The colour and dark mode are just a theme change for the rebuilt actions to go through.
  tessel::view::applyTheme(0xFF8B2252, tessel::view::ThemeMode::dark);
  press("<Primary>question");
  // The same native widget is shown again, so rebuilding the actions neither destroyed nor
  // replaced it.
  EXPECT_EQ(shownShortcuts(), shortcuts);
  Gtk::Widget& shown = *Glib::wrap(shortcuts);
  tessel::testing::waitUntilDrawn(shown);
  tessel::testing::saveScreenshot(shown, "shortcuts_window_dark");
  gtk_widget_hide(shortcuts);
}

TEST_F(HomeShortcutsTest, EscapeAndAltLeftCloseThePageOnTopWhichHasTheFocus) {
  for (const auto& [keyval, state] :
       {std::pair{GDK_KEY_Escape, GdkModifierType(0)}, std::pair{GDK_KEY_Left, GDK_MOD1_MASK}}) {
    press("<Primary>comma");
    tessel::testing::waitUntil([&] { return topRoute() == "/settings"; });
    // The key must go to the settings page, so the test waits until focus lies inside it.
    Gtk::Widget& settings = *page().navigator().get_visible_child();
    tessel::testing::waitUntil([&] {
      const Gtk::Widget* focus = window_.get_focus();
      return focus && focus->is_ancestor(settings);
    });
    // Either key closes settings and leaves home on top.
    EXPECT_TRUE(pressKey(keyval, state));
    EXPECT_TRUE(page().isOnTop()) << keyval;
  }
}

TEST_F(HomeShortcutsTest, EscapeStopsTheStreamingAnswerAndControlShiftCCopiesTheLastOne) {
  startSlowAnswer();
  // Escape is taken by the streaming answer and stops it.
  EXPECT_TRUE(pressKey(GDK_KEY_Escape, GdkModifierType(0)));
  // The chat is free once the stopped answer has unwound.
  tessel::testing::waitUntil(
      [] { return !home::home().loadingChatIds.contains(*home::home().curChatId); });

  tessel::platform::gtk::registerClipboard();
  // Control+Shift+C copies the last answer, here the part of the slow answer that arrived before
  // the stop.
  press("<Primary><Shift>c");
  const auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  tessel::testing::waitUntil([&] { return clipboard->wait_is_text_available(); });
  const std::string copied = clipboard->wait_for_text();
  EXPECT_TRUE(copied.starts_with("word word")) << copied;
  tessel::platform::Ports::remove<tessel::platform::Clipboard>();
}

TEST_F(HomePageTest, TheMessageFieldChecksSpellingInTheAppsLanguage) {
  GspellTextBuffer* buffer = gspell_text_buffer_get_from_gtk_text_buffer(
      page().inputBar().input().field().get_buffer()->gobj());
  // The dictionary loads once the field is focused.
  EXPECT_EQ(gspell_text_buffer_get_spell_checker(buffer), nullptr);
  // Focusing the field loads the dictionary, which happens asynchronously, hence the wait.
  page().inputBar().input().field().grab_focus();
  tessel::testing::waitUntil(
      [buffer] { return gspell_text_buffer_get_spell_checker(buffer) != nullptr; });
  GspellChecker* checker = gspell_text_buffer_get_spell_checker(buffer);
  ASSERT_NE(checker, nullptr);
  EXPECT_TRUE(std::string_view(gspell_language_get_code(gspell_checker_get_language(checker)))
                  .starts_with("en"));
  // A known word passes and a misspelt one fails, so the checker is really loaded.
  EXPECT_TRUE(gspell_checker_check_word(checker, "hello", -1, nullptr));
  EXPECT_FALSE(gspell_checker_check_word(checker, "helo", -1, nullptr));
  // A misspelt word in the field is underlined.
  page().inputBar().input().field().get_buffer()->set_text("Say helo to the wrld");
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "home_spelling");
}

}  // namespace
}  // namespace quorix::view
