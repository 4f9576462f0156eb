/*
 * Tests a ChatPage in a GTK window against the shared home state. SetUp fills one chat with a user
 * question, an assistant tool call, a tool result and an answer, switches to it, and waits until
 * the transcript web view has drawn its blocks. Each test then edits chat items, settings or
 * loading ids, fires the home state's notifiers, and polls the page's DOM with JavaScript until
 * the expected markup appears. Fake ports and the fake UI port record what the page asks of the
 * platform: clipboard texts, opened links, audio calls and dialog texts. Some tests restore the
 * settings they change and remove the ports they add, because both outlive a single test.
 */
#include "quorix_app/view/home/chat_page.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/home/audio_cards.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/fake_ui_port.h"
#include "support/pictures.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/transcript_page.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/store/value_codec.h"
#include "tessel/view/app_theme.h"
#include "tessel/view/snack_bar.h"

namespace quorix::view {
namespace {

using chat::ChatHistoryItem;
using chat::ChatRole;
using home::home;
using tessel::testing::waitUntil;
using testing::waitForPage;

// Builds a one-content item and replaces its id, so the test can find the item's block in the page
// through its data-id attribute.
ChatHistoryItem message(std::string id, ChatRole role, std::string text) {
  ChatHistoryItem item = ChatHistoryItem::single(role, std::move(text));
  item.id = std::move(id);
  return item;
}

// Turns an item id into a CSS attribute selector, for example "answer" becomes [data-id="answer"].
// Callers paste the result into single-quoted JavaScript, so an id must contain neither kind of
// quote.
std::string blockSelector(const std::string& id) { return "[data-id=\"" + id + "\"]"; }

// Fixture that owns the window, the page, the chat and the fakes. The chat is also registered in
// the global home state, which every page reads from.
class ChatPageTest : public ::testing::Test {
 protected:
  // The order matters: the home state is reset and pointed at the fakes, and the chat is filled
  // and made current, before the page is built. The page therefore first renders this chat.
  void SetUp() override {
    tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::light);
    // home() is process-wide, so chats and loading ids left by an earlier test are cleared first.
    home().allHistories = home::ChatMap();
    home().loadingChatIds.clear();
    // Edits, confirmations and error dialogs go to ui_. It answers them from nextText and
    // nextConfirm and records each dialog as "title|message".
    home().ui = &ui_;
    tessel::platform::Ports::provide<tessel::platform::Clipboard>(clipboard_);
    chat_->id = "chat";
    // The script tag lets RawHtmlInAMessageShowsAsText check that message text is not parsed as
    // HTML.
    chat_->items.edit().push_back(
        message("question", ChatRole::user, "Look it up <script>document.title='x'</script>"));
    ChatHistoryItem call = message("call", ChatRole::assist, "");
    // An assistant item with a tool call and empty text; the first test shows it gets no block of
    // its own.
    call.toolCalls = std::vector<chat::ToolCall>{{"c1", {"search", "{}"}}};
    chat_->items.edit().push_back(call);
    chat_->items.edit().push_back(message("result", ChatRole::tool, "Found three pages\nand more"));
    chat_->items.edit().push_back(message("answer", ChatRole::assist, "It is 42."));
    // The same shared object is stored in the history map, so later edits through
    // chat_->items.edit() are what the page reads after a notify.
    home().allHistories.putFirst(chat_);
    home::switchChat("chat");

    page_ = std::make_unique<ChatPage>();
    window_.set_default_size(720, 560);
    window_.add(*page_);
    window_.show_all();
    // Three blocks for four items, because the tool-call item is not drawn; waiting here makes
    // every test start from a fully rendered transcript.
    waitForPage(transcript(), "document.querySelectorAll('.block').length === 3");
  }
  // The page is destroyed first, then home().ui is cleared so the global state does not keep
  // pointing at ui_, which dies with the fixture.
  void TearDown() override {
    page_.reset();
    home().ui = nullptr;
  }

  TranscriptView& transcript() { return page_->transcript(); }
  // Runs the script in the transcript's web view and returns its result as a string, such as
  // "true", "1" or a JSON text.
  std::string page(const std::string& script) { return testing::pageValue(transcript(), script); }
  // Builds a selector like [data-id="answer"] .action-copy, clicks the first match, and ends with
  // true so the script yields a value.
  void click(const std::string& id, const std::string& selector) {
    page("document.querySelector('" + blockSelector(id) + " " + selector + "').click(); true");
  }

  testing::FakeUiPort ui_;
  // Only provided as the URL port by the tests that need link opening.
  std::shared_ptr<tessel::testing::FakeUrlOpener> opener_ =
      std::make_shared<tessel::testing::FakeUrlOpener>();
  // Provided as the clipboard port in SetUp; tests read texts to see what was copied.
  std::shared_ptr<tessel::testing::FakeClipboard> clipboard_ =
      std::make_shared<tessel::testing::FakeClipboard>();
  // Shared with home().allHistories; its id "chat" is what switchChat and loadingChatIds refer to.
  store::ChatRef chat_ = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  Gtk::Window window_;
  // Held by pointer so a test can destroy and rebuild the page, as the restart test does.
  std::unique_ptr<ChatPage> page_;
};

// The question, result and answer each have a block, while the tool call has none. The result
// block is a single tool-line, and user messages get two more actions than answers.
TEST_F(ChatPageTest, ShowsTheMessagesButNotTheToolCallsAndToolResultsAsOneLine) {
  EXPECT_EQ(page("JSON.stringify([...document.querySelectorAll('.block')].map(b => b.dataset.id))"),
            R"(["question","result","answer"])");
  EXPECT_EQ(page("document.querySelector('" + blockSelector("result") +
                 "').classList.contains('tool-line')"),
            "true");
  EXPECT_EQ(page("document.querySelector('" + blockSelector("result") + " .body').textContent"),
            "Found three pages\nand more");
  // The actions must appear in this exact order; only user messages carry replay and edit.
  EXPECT_EQ(page("JSON.stringify([...document.querySelectorAll('" + blockSelector("question") +
                 " .action')].map(b => b.dataset.action))"),
            R"(["freeCopy","replay","edit","delete","copy"])");
  EXPECT_EQ(page("JSON.stringify([...document.querySelectorAll('" + blockSelector("answer") +
                 " .action')].map(b => b.dataset.action))"),
            R"(["freeCopy","delete","copy"])")
      << "no replay or edit on answers";
}

// The tag stays in the text and no script element is created, so the markup in the message was
// escaped.
TEST_F(ChatPageTest, RawHtmlInAMessageShowsAsText) {
  const std::string body = "document.querySelector('" + blockSelector("question") + " .body')";
  EXPECT_EQ(page(body + ".querySelector('script') === null"), "true");
  EXPECT_EQ(page(body + ".textContent.trim()"), "Look it up <script>document.title='x'</script>");
}

// Math, highlighted code, emoji shortcodes and links are checked in one assistant message rendered
// through markdown.
TEST_F(ChatPageTest, MessagesAreMarkdownWithMathCodeAndLinksThatOpenOutside) {
  tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener_);
  chat_->items.edit().push_back(
      message("markdown", ChatRole::assist,
              "$x$, and $$\\int_0^1 f$$ here\n\n```dart\nvoid main() {\n  print(1);\n}\n```\n\n"
              "See [the docs](https://example.org/docs) :smile:"));
  // Pushing an item alone redraws nothing; chatRN.notify tells the page the chat's items changed.
  home().chatRN.notify();
  const std::string block = "document.querySelector('" + blockSelector("markdown") + "')";
  // Two katex nodes come from the inline $x$ and the display $$...$$; the next check expects
  // exactly one of them to be display math.
  waitForPage(transcript(),
              block + " !== null && " + block + ".querySelectorAll('.katex').length === 2");
  EXPECT_EQ(page(block + ".querySelectorAll('.katex-display').length"), "1");
  EXPECT_EQ(page(block + ".querySelector('code.language-dart.hljs span') !== null"), "true");
  EXPECT_NE(page(block + ".textContent").find("😄"), std::string::npos);

  click("markdown", "a");
  waitUntil([&] { return !opener_->opened.empty(); });
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"https://example.org/docs"});
  // The web view stays on its own page, so the click was handed to the URL port instead of being
  // followed inside the transcript.
  EXPECT_EQ(page("location.href"), "quorix-res:///transcript.html");
}

// The test session has no application for web addresses, as a bare desktop may not.
TEST_F(ChatPageTest, ALinkNothingOpensIsSaidAndOfferedForCopying) {
  // The platform opener replaces any fake here, so the click goes to the desktop, which cannot
  // open the address.
  tessel::platform::gtk::registerUrlOpener({nullptr});
  // The page is moved into a SnackBarHost so the message about the unopened link has a place to
  // appear.
  window_.remove();
  tessel::view::SnackBarHost host;
  host.add(*page_);
  window_.add(host);
  window_.show_all();
  const std::string address = "http://127.0.0.1:9/docs";
  chat_->items.edit().push_back(
      message("link", ChatRole::assist, "See [the docs](" + address + ")"));
  home().chatRN.notify();
  waitForPage(transcript(), "document.querySelector('" + blockSelector("link") + " a') !== null");

  click("link", "a");
  waitUntil([&] { return host.shown(); });
  // The snack text is the library's localized no-app message.
  EXPECT_EQ(host.text(), tessel::l10n::LibL10n::current().noAppForLink());
  // Once the message has slid in.
  tessel::testing::runFor(std::chrono::milliseconds(400));
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "link_not_opened");
  // Pressing the snack's copy button puts the address on the clipboard and dismisses the snack.
  tessel::testing::buttonNamed(host, tessel::l10n::LibL10n::current().copy()).clicked();
  waitUntil([&] { return !clipboard_->texts.empty(); });
  EXPECT_EQ(clipboard_->texts, std::vector<std::string>{address});
  EXPECT_FALSE(host.shown());
  host.remove();
  // The opener is unregistered so later tests do not reach the desktop opener.
  tessel::platform::Ports::remove<tessel::platform::UrlOpener>();
}

// References to the question's first text node and the answer's head are kept in the page. If they
// are still the same connected nodes after streaming, those parts were not rebuilt.
TEST_F(ChatPageTest, AStreamedPieceRedrawsOnlyItsBlock) {
  page("window.keptQuestion = document.querySelector('" + blockSelector("question") +
       " .body').firstChild;"
       "window.keptHead = document.querySelector('" +
       blockSelector("answer") + " .head'); true");
  for (const char* piece : {" Or 43", ", depending."}) {
    // Each piece is appended to the raw text of the answer's first content, then only that item is
    // notified, as streaming does.
    chat_->items.edit().back().content.front().raw += piece;
    home().notifyItem("answer");
  }
  waitForPage(transcript(), "document.querySelector('" + blockSelector("answer") +
                                " .body').textContent.trim() === 'It is 42. Or 43, depending.'");
  EXPECT_EQ(page("keptQuestion === document.querySelector('" + blockSelector("question") +
                 " .body').firstChild && keptHead.isConnected"),
            "true");
}

// loadingChatIds holds both the chat id and the answer's id. The answer is marked in progress, and
// the question's replay action hides while the chat loads.
TEST_F(ChatPageTest, MarksAnswersInProgressAndHidesReplayWhileTheChatLoads) {
  const std::string answer = "document.querySelector('" + blockSelector("answer") + "')";
  const std::string replay =
      "document.querySelector('" + blockSelector("question") + " .action-replay')";
  // Both notifiers are fired because the loading marks and the send state are watched separately.
  home().loadingChatIds = {"chat", "answer"};
  home().loadingChatIdRN.notify();
  home().sendBtnRN.notify();
  waitForPage(transcript(), answer + ".classList.contains('in-progress') && " + replay + ".hidden");

  home().loadingChatIds.clear();
  home().loadingChatIdRN.notify();
  home().sendBtnRN.notify();
  waitForPage(transcript(),
              "!" + answer + ".classList.contains('in-progress') && !" + replay + ".hidden");
}

// Drives copy, edit, delete and free copy through the page's own buttons, checking each effect
// through the fakes.
TEST_F(ChatPageTest, ButtonsInThePageRunTheMessageActions) {
  click("answer", ".action-copy");
  waitUntil([&] { return !clipboard_->texts.empty(); });
  EXPECT_EQ(clipboard_->texts.back(), "It is 42.");

  // The fake returns this as the edited text when the edit action asks for it.
  ui_.nextText = "Look it up again";
  click("question", ".action-edit");
  waitForPage(transcript(), "document.querySelector('" + blockSelector("question") +
                                " .body').textContent.trim() === 'Look it up again'");

  // Accepts the delete confirmation; the block count then drops from three to two.
  ui_.nextConfirm = true;
  click("answer", ".action-delete");
  waitForPage(transcript(), "document.querySelectorAll('.block').length === 2");
  EXPECT_EQ(ui_.dialogs.back(), "Attention|Delete Chat (🤖#4)?");

  click("question", ".action-freeCopy");
  // Free copy replaces the transcript with a MarkdownCopyPage as the stack's visible child.
  waitUntil([&] { return page_->get_visible_child() != &transcript(); });
  auto* copyPage = dynamic_cast<MarkdownCopyPage*>(page_->get_visible_child());
  ASSERT_NE(copyPage, nullptr);
  waitUntil([&] { return !copyPage->loading(); });
  EXPECT_EQ(copyPage->title(), "Raw");
  // The copy page shows the edited text, so the earlier edit reached the stored item.
  EXPECT_EQ(copyPage->text(), "Look it up again");
}

// A text-plus-image message turns, in the copy page, into its markdown text and an image line that
// points at the file.
TEST_F(ChatPageTest, TheCopyPageShowsTheMarkdownToSelectWithAVisibleCursor) {
  tessel::testing::TempDir dir;
  ChatHistoryItem photo =
      ChatHistoryItem::gen({chat::ChatContent("", "Look: `x` and $y$", chat::ChatContentType::text),
                            chat::ChatContent("", dir / "a.png", chat::ChatContentType::image)},
                           ChatRole::user);
  photo.id = "photo";
  chat_->items.edit().push_back(photo);
  home().chatRN.notify();
  waitForPage(transcript(), "document.querySelector('" + blockSelector("photo") + "') !== null");
  click("photo", ".action-freeCopy");
  waitUntil([&] { return page_->get_visible_child() != &transcript(); });
  auto* copyPage = dynamic_cast<MarkdownCopyPage*>(page_->get_visible_child());
  ASSERT_NE(copyPage, nullptr);
  waitUntil([&] { return !copyPage->loading(); });

  // The text part and the image link are joined with a newline, and the image gets the alt text
  // "photo".
  EXPECT_EQ(copyPage->text(), "Look: `x` and $y$\n![photo](" + dir / "a.png" + ")");
  Gtk::TextView& text = copyPage->textView();
  EXPECT_TRUE(text.is_focus());
  EXPECT_TRUE(text.get_cursor_visible());
  EXPECT_FALSE(text.get_editable());
  auto buffer = text.get_buffer();
  // "Look: " is six characters, so offsets 6 to 9 cover the three characters `x` with their
  // backticks.
  buffer->select_range(buffer->get_iter_at_offset(6), buffer->get_iter_at_offset(9));
  Gtk::TextIter from, to;
  ASSERT_TRUE(buffer->get_selection_bounds(from, to));
  EXPECT_EQ(buffer->get_text(from, to), "`x`");
  // Drawn from the widgets: the window's pixels still hold the web view's last frame.
  waitUntil([&] { return !page_->get_transition_running(); });
  auto picture = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, copyPage->get_allocated_width(),
                                             copyPage->get_allocated_height());
  // Draws the widget tree into its own surface, sized to the copy page, instead of grabbing window
  // pixels.
  gtk_widget_draw(GTK_WIDGET(copyPage->gobj()), Cairo::Context::create(picture)->cobj());
  std::filesystem::create_directories("screenshots");
  picture->write_to_png("screenshots/copy-page-light.png");
}

// A real 64 by 48 picture is written, so naturalWidth 64 proves the file was loaded from disk.
TEST_F(ChatPageTest, ImageCardsShowTheFileAndATapAsksForTheImagePage) {
  tessel::testing::TempDir dir;
  const std::string path = dir / "photo.png";
  ASSERT_TRUE(tessel::testing::savePicture(path, 64, 48, 0xe66100ff));
  ChatHistoryItem photo =
      ChatHistoryItem::gen({chat::ChatContent("", path, chat::ChatContentType::image),
                            chat::ChatContent("", "What is in it?", chat::ChatContentType::text)},
                           ChatRole::user);
  photo.id = "photo";
  chat_->items.edit().push_back(photo);
  home().chatRN.notify();
  const std::string image = "document.querySelector('" + blockSelector("photo") + " img')";
  waitForPage(transcript(), image + " !== null && " + image + ".complete");
  EXPECT_EQ(page(image + ".naturalWidth"), "64");

  std::vector<std::string> opened;
  // The page raises signalOpenImage with the image's source path; the test collects what it is
  // given.
  page_->signalOpenImage().connect([&](const std::string& source) { opened.push_back(source); });
  click("photo", "img");
  waitUntil([&] { return !opened.empty(); });
  EXPECT_EQ(opened, std::vector<std::string>{path});
}

TEST_F(ChatPageTest, AnImageThatDoesNotLoadShowsAnErrorTileThatSaysWhy) {
  // Nothing listens on the discard port of loopback.
  const std::string address = "http://127.0.0.1:9/photo.png";
  ChatHistoryItem photo = ChatHistoryItem::gen(
      {chat::ChatContent("", address, chat::ChatContentType::image)}, ChatRole::user);
  photo.id = "photo";
  chat_->items.edit().push_back(photo);
  home().chatRN.notify();
  const std::string tile = "document.querySelector('" + blockSelector("photo") + " .broken')";
  // A failed image load is replaced by a tile with the "Error Log" text.
  waitForPage(transcript(), tile + " !== null && " + tile + ".textContent === 'Error Log'");
  click("photo", ".broken");
  waitUntil([&] { return !ui_.dialogs.empty(); });
  // Clicking the tile opens an error dialog whose message part, after "Error|", is not empty.
  EXPECT_TRUE(ui_.dialogs.back().starts_with("Error|")) << ui_.dialogs.back();
  EXPECT_GT(ui_.dialogs.back().size(), std::string("Error|").size()) << ui_.dialogs.back();
}

// The audio card drives the fake player and follows its position and state listeners.
TEST_F(ChatPageTest, TheAudioCardPlaysItsFileAndFollowsThePlayer) {
  auto player = std::make_shared<tessel::testing::FakeAudioPlayer>();
  tessel::platform::Ports::provide<tessel::platform::AudioPlayer>(player);
  // Connects the home state to the provided player's listeners, so position and state changes
  // reach the cards.
  home::listenAudioPlayer();
  tessel::testing::TempDir dir;
  const std::string path = dir / "voice.ogg";
  std::ofstream(path) << "sound";
  ChatHistoryItem voice = ChatHistoryItem::gen(
      {chat::ChatContent("clip", path, chat::ChatContentType::audio)}, ChatRole::user);
  voice.id = "voice";
  chat_->items.edit().push_back(voice);
  home().chatRN.notify();
  const std::string card = "document.querySelector('" + blockSelector("voice") + " .audio-card')";
  waitForPage(transcript(), card + " !== null");

  click("voice", ".audio-toggle");
  waitUntil([&] { return !player->calls.empty(); });
  EXPECT_EQ(player->calls, std::vector<std::string>{"play " + path});
  waitForPage(transcript(), card + ".classList.contains('playing')");
  // A position of 15000 from the player must appear as slider value 250 on the card.
  player->positionListener(15000);
  waitForPage(transcript(), card + ".querySelector('input').value === '250'");
  tessel::testing::runFor(std::chrono::milliseconds(500));
  tessel::testing::saveScreenshot(window_, "chat_audio_card_playing");

  // When playback completes, the card drops its playing class and its slider goes back to 0.
  player->stateListener(tessel::platform::AudioPlayerState::completed);
  waitForPage(transcript(), "!" + card + ".classList.contains('playing') && " + card +
                                ".querySelector('input').value === '0'");

  // Player entries and the port are removed so later tests start without them.
  home::audioCards().audioPlayerMap.clear();
  tessel::platform::Ports::remove<tessel::platform::AudioPlayer>();
}

// A context menu event on the answer opens a GTK dialog that offers the actions as rows; choosing
// Copy copies the answer text.
TEST_F(ChatPageTest, RightClickOffersTheActionsAsRows) {
  page("document.querySelector('" + blockSelector("answer") +
       " .body').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true}));"
       "true");
  Gtk::MessageDialog& dialog = tessel::testing::openDialog();
  tessel::testing::waitUntilDrawn(dialog);
  tessel::testing::saveScreenshot(dialog, "chat_action_rows");
  tessel::testing::buttonLabelled(dialog, "Copy").clicked();
  waitUntil([&] { return !clipboard_->texts.empty(); });
  EXPECT_EQ(clipboard_->texts.back(), "It is 42.");
}

// While the item is loading, its reasoning shows as an open section with rendered markdown, a
// localized title and an elapsed time.
TEST_F(ChatPageTest, ThinkingShowsOpenWhileItGoesOnAndFoldsWhenTheAnswerBegins) {
  ChatHistoryItem answer = message("thought", ChatRole::assist, "");
  answer.reasoning = "Let me **think**.";
  chat_->items.edit().push_back(answer);
  // Marking the item id as loading is what keeps the reasoning open and the elapsed clock running.
  home().loadingChatIds.insert("thought");
  home().chatRN.notify();
  const std::string section = blockSelector("thought") + " details.reasoning";
  waitForPage(transcript(), "document.querySelector('" + section + "')?.open === true");
  EXPECT_EQ(page("document.querySelector('" + section + " .reasoning-body strong').textContent"),
            "think");
  EXPECT_EQ(page("document.querySelector('" + section + " .reasoning-title').textContent"),
            l10n::l10n.thinking());
  waitForPage(transcript(), "document.querySelector('" + section +
                                " .reasoning-elapsed').textContent.endsWith(' s')");
  tessel::testing::runFor(std::chrono::milliseconds(1000));
  tessel::testing::saveScreenshot(window_, "chat_page_thinking");

  // The answer begins: the section folds and says how long the thinking took.
  ChatHistoryItem& shown = chat_->items.edit().back();
  // Setting thinkingSeconds and answer text is what folds the section; 12 becomes the "thought
  // for" summary.
  shown.thinkingSeconds = 12;
  shown.content.front().raw = "It is 42.";
  shown.usage = chat::TokenUsage{31, 250};
  home().notifyItem("thought");
  waitForPage(transcript(), "document.querySelector('" + section + "').open === false");
  EXPECT_EQ(page("document.querySelector('" + section + " > summary').textContent"),
            l10n::l10n.thoughtFor("12"));
  EXPECT_EQ(page("document.querySelector('" + blockSelector("thought") + " .usage').textContent"),
            l10n::l10n.tokenUsage("31", "250"));
  // Tokens the service read from its cache are told apart.
  shown.usage = chat::TokenUsage{31, 250, 20};
  home().notifyItem("thought");
  const std::string withCache =
      l10n::l10n.tokenUsage("31", "250") + " · " + l10n::l10n.tokenUsageCached("20");
  waitForPage(transcript(), "document.querySelector('" + blockSelector("thought") +
                                " .usage').textContent === '" + withCache + "'");

  // Opened by a click, it stays open while the answer grows.
  click("thought", "details.reasoning > summary");
  waitForPage(transcript(), "document.querySelector('" + section + "').open === true");
  shown.content.front().raw += " Surely.";
  home().notifyItem("thought");
  waitForPage(transcript(), "document.querySelector('" + blockSelector("thought") +
                                " .body').textContent.includes('Surely.')");
  EXPECT_EQ(page("document.querySelector('" + section + "').open"), "true");
  // The item stops loading before the final screenshot.
  home().loadingChatIds.erase("thought");
  home().loadingChatIdRN.notify();
  tessel::testing::runFor(std::chrono::milliseconds(1000));
  tessel::testing::saveScreenshot(window_, "chat_page_thought");
}

// Encodes and decodes the chat as the store would, so the page must show what persisted rather
// than the live object.
TEST_F(ChatPageTest, StoredThinkingAndUsageShowAfterARestartUnlessTurnedOff) {
  ChatHistoryItem answer = message("thought", ChatRole::assist, "It is 42.");
  answer.reasoning = "Six times seven.";
  answer.thinkingSeconds = 4;
  answer.usage = chat::TokenUsage{5, 6};
  chat_->items.edit().push_back(answer);
  // The chat as the box reads it back at the next start.
  const auto stored =
      tessel::store::decodeValue(tessel::store::encodeValue(tessel::store::Value::record(chat_)));
  home().allHistories = home::ChatMap();
  home().allHistories.putFirst(stored.recordAs<chat::ChatHistory>());
  // The page is destroyed before switching so that the rebuilt page starts from the decoded chat.
  page_.reset();
  home::switchChat("chat");
  page_ = std::make_unique<ChatPage>();
  window_.add(*page_);
  window_.show_all();

  const std::string section = blockSelector("thought") + " details.reasoning";
  // A stored thought is not in progress, so its section starts folded.
  waitForPage(transcript(), "document.querySelector('" + section + "')?.open === false");
  EXPECT_EQ(page("document.querySelector('" + section + " .reasoning-body').textContent"),
            "Six times seven.\n");
  EXPECT_EQ(page("document.querySelector('" + blockSelector("thought") + " .usage') != null"),
            "true");

  const auto& settings = store::Stores::setting();
  // Turning both settings off removes the reasoning section and the usage line; they are turned
  // back on at the end because settings persist across tests.
  tessel::runUntil(settings.showReasoning().put(false));
  tessel::runUntil(settings.showUsage().put(false));
  waitForPage(transcript(), "document.querySelector('" + section + "') === null && " +
                                "document.querySelector('" + blockSelector("thought") +
                                " .usage') === null");
  EXPECT_EQ(page("document.querySelector('" + blockSelector("thought") + " .body').textContent"),
            "It is 42.\n");
  tessel::runUntil(settings.showReasoning().put(true));
  tessel::runUntil(settings.showUsage().put(true));
}

// Pulling past the top reaches the previous (older) chat, past the bottom the next (newer)
// one, when the pull is held; the chat comes in from the side pulled towards.
TEST_F(ChatPageTest, PullingPastAnEndSwitchesToTheNeighbourWhenTheSettingIsOn) {
  // Each neighbour has one message whose text is its id, so the test can tell by the body text
  // which chat arrived.
  auto chatWith = [](std::string id) {
    auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
    chat->id = id;
    chat->items.edit().push_back(message(id + "-message", ChatRole::user, id));
    return chat;
  };
  // on is the setting, up the wheel direction, and holdMs the pull length. shown is the expected
  // current chat id, and arrival is the expected slide side, or empty when no switch happens.
  struct Case {
    const char* name;
    bool on;
    bool up;
    int holdMs;
    const char* shown;
    const char* arrival;
  };
  const Case cases[] = {
      {"past the top", true, true, 1000, "older", "above"},
      {"past the bottom", true, false, 1000, "newer", "below"},
      {"let go too soon", true, true, 300, "chat", ""},
      {"with the setting off", false, true, 1000, "chat", ""},
  };
  const auto& settings = store::Stores::setting();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The map is rebuilt each round, because a previous case may have switched away from "chat".
    home().allHistories = home::ChatMap(
        {{"newer", chatWith("newer")}, {"chat", chat_}, {"older", chatWith("older")}});
    tessel::runUntil(settings.scrollSwitchChat().put(each.on));
    home::switchChat("chat");
    waitForPage(transcript(), "document.querySelectorAll('.block').length === 3");

    // The first turn lasts at most 500 ms, so the badge is checked while a 1000 ms pull is still
    // held.
    testing::turnWheel(transcript(), each.up,
                       std::chrono::milliseconds(std::min(each.holdMs, 500)));
    // With the setting off, no badge is expected, so this check is skipped.
    if (each.on) {
      EXPECT_EQ(page("document.getElementById('switch-indicator').className"),
                std::string(each.up ? "previous" : "next") + " shown");
      tessel::testing::saveScreenshot(window_,
                                      std::string("chat_pull_") + (each.up ? "previous" : "next"));
    }
    testing::turnWheel(transcript(), each.up, std::chrono::milliseconds(each.holdMs - 500));
    EXPECT_EQ(home().curChatId, each.shown);
    // An empty arrival means the chat must stay put, so the slide check is skipped.
    if (*each.arrival) {
      waitForPage(transcript(), "document.querySelector('.block .body').textContent.trim() === '" +
                                    std::string(each.shown) + "'");
      EXPECT_EQ(page("document.getElementById('blocks').className"),
                std::string("arrive-from-") + each.arrival);
    }
    // After 300 ms the badge must be gone, whether or not the chat switched.
    tessel::testing::runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(page("document.getElementById('switch-indicator').classList.contains('shown')"),
              "false")
        << "the badge goes once the pull ends";
  }
  // Turns the setting back off for later tests.
  tessel::runUntil(settings.scrollSwitchChat().put(false));
}

TEST_F(ChatPageTest, ALostPageComesBackWithTheChat) {
  // Killing the web process must make the page reload and redraw the same three blocks, with
  // localized button titles.
  webkit_web_view_terminate_web_process(transcript().webView());
  waitForPage(transcript(),
              "document.querySelectorAll('.block').length === 3 && "
              "document.querySelector('.action-copy').title === 'Copy'");
}

// Eight extra questions plus the markdown answer bring the transcript from 3 to 12 blocks, enough
// to fill and scroll the window.
TEST_F(ChatPageTest, Screenshots) {
  chat_->items.edit().push_back(
      message("markdown", ChatRole::assist,
              "The **sum** is $\\frac{n(n+1)}{2}$, and:\n\n```python\ndef total(n):\n"
              "    return n * (n + 1) // 2\n```\n\n- see [the proof](https://example.org) :tada:"));
  for (int i = 0; i < 8; ++i) {
    chat_->items.edit().push_back(
        message("more" + std::to_string(i), ChatRole::user, "And one more?"));
  }
  home().chatRN.notify();
  waitForPage(transcript(), "document.querySelectorAll('.block').length === 12");
  // The same view is captured in light and dark, waiting each time until the page's body has taken
  // the theme.
  for (const bool dark : {false, true}) {
    tessel::view::applyTheme(0xFF3584E4,
                             dark ? tessel::view::ThemeMode::dark : tessel::view::ThemeMode::light);
    waitForPage(transcript(), std::string("document.body.classList.contains('dark') === ") +
                                  (dark ? "true" : "false"));
    // The bar shows on hover; a screenshot has no pointer.
    page("document.querySelector('" + blockSelector("question") +
         " .actions').style.opacity = 1; true");
    // Software rendering under the test display takes a moment to repaint.
    tessel::testing::runFor(std::chrono::milliseconds(1000));
    tessel::testing::saveScreenshot(window_, dark ? "chat_page_dark" : "chat_page_light");
  }
  // Light is restored, since the theme is global.
  tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::light);
}

}  // namespace
}  // namespace quorix::view
