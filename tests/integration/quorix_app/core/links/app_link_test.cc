/*
 * Drives AppLink::handle end to end with parsed links, and checks which chats it creates or opens,
 * what it asks the screen to open and which notices it shows. The fixture points the model profile
 * at a FakeModelService, empties the chat list and current chat, and turns title generation off.
 * It also sets the deep-link app id, so each test starts on an empty chat page. Results are read
 * from the shared home() state, from the fake service's request log, and from the FakeUiPort,
 * which records snack bars, dialogs, offered buttons and opened routes and hands back a queued
 * answer.
 */
#include "quorix_app/core/links/app_link.h"

#include <gtest/gtest.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/links/incoming_links.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_model_service.h"
#include "support/fake_ui_port.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/utils/strings.h"

namespace quorix::links {
namespace {

using home::home;
using tessel::runUntil;
using tessel::app_link::Link;
using tessel::testing::FakeModelService;

class AppLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pointing the profile at the fake service means a link that sends a message lands in
    // service.requests() instead of going out to a network.
    res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults().copyWith(
        {.id = "links", .url = service.baseUrl(), .key = "sk-profile-key", .model = "gpt-4o"}));
    res::OpenAICfg::apply();
    home().allHistories = home::ChatMap();
    home().curChatId.reset();
    home().curPage.setValue(home::HomePageEnum::chat);
    // runUntil waits for the stored setting write to finish before any test starts.
    runUntil(store::Stores::setting().genTitle().put(false));
    tessel::app_link::DeepLinks::appId() = "quorix";
  }
  // home() is shared state, and the incoming-signals test stores this fixture's FakeUiPort in it,
  // so the pointer is cleared before the fixture goes away.
  void TearDown() override { home().ui = nullptr; }

  // Without a screen the handler gets a null UI pointer, which the screen paths answer with false
  // (see ScreenPathsNeedAScreen).
  bool handle(const std::string& link, bool withScreen = true) {
    return runUntil(AppLink::handle(Link::parse(link), withScreen ? &ui : nullptr));
  }
  // putFirst puts each added chat at the front of the list, so the chat added last is the one
  // listed first.
  store::ChatRef addChat(const std::string& name) {
    auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
    chat->name = name;
    home().allHistories.putFirst(chat);
    return chat;
  }

  FakeModelService service;
  testing::FakeUiPort ui;
};

TEST_F(AppLinkTest, NewSendsOnlyWhenSendIsExactlyTrue) {
  struct Case {
    std::string query;
    size_t sent;
  } cases[] = {{"msg=Hello&send=true", 1}, {"msg=Hello&send=TRUE", 0}, {"msg=Hello", 0}};
  addChat("Earlier");  // so that the new chats are plain, not the first-start example
  for (const Case& c : cases) {
    const size_t before = service.requests().size();
    // The reply is queued only when a send is expected, so the fake service has exactly one
    // streamed answer for it.
    if (c.sent) service.enqueue("/chat/completions", FakeModelService::streamOf({"Hi"}));
    EXPECT_TRUE(handle("quorix://x/new?" + c.query));
    const auto chat = home().curChat();
    ASSERT_TRUE(chat) << c.query;
    // Each link creates a new chat, puts it at the front of the history and makes it current.
    EXPECT_EQ(home().allHistories.entries().front().first, chat->id);
    EXPECT_EQ(service.requests().size() - before, c.sent) << c.query;
    EXPECT_EQ(chat->items->size(), c.sent ? 2u : 0u) << c.query;
  }
}

TEST_F(AppLinkTest, OpenByIdOrFirstTitleElseSaysSoAndKeepsThePage) {
  const auto planB = addChat("Plan B");
  const auto weekly = addChat("Weekly plan");  // listed first
  // "Weekly plan" is listed first, yet "Plan" opens "Plan B", so letter case counts in the title
  // match and list order decides among matches. The scheme and host of the link play no part.
  EXPECT_TRUE(handle("any://host/open?title=Plan"));
  EXPECT_EQ(home().curChatId, planB->id);
  EXPECT_TRUE(handle("quorix:///open?chatId=" + weekly->id));
  EXPECT_EQ(home().curChatId, weekly->id);
  EXPECT_TRUE(ui.snackBars.empty());

  // An unknown title, an unknown id and an empty query each keep the current chat and page and
  // show the not-found notice exactly once.
  for (const std::string query : {"title=Nothing", "chatId=gone", ""}) {
    SCOPED_TRACE(query);
    ui.snackBars.clear();
    EXPECT_TRUE(handle("quorix://x/open?" + query));
    EXPECT_EQ(home().curChatId, weekly->id);
    EXPECT_EQ(home().curPage.value(), home::HomePageEnum::chat);
    EXPECT_EQ(ui.snackBars, std::vector<std::string>{l10n::l10n.chatNotFound()});
  }
}

TEST_F(AppLinkTest, ScreenPathsNeedAScreen) {
  const auto chat = addChat("Trip");
  struct Case {
    std::string link;
    bool withScreen, result;
    std::vector<std::string> opened;
  } cases[] = {
      {"quorix://x/search?keyword=k", true, true, {"search k"}},
      {"quorix://x/search", true, true, {"search (none)"}},
      {"quorix://x/search?keyword=k", false, false, {}},
      {"quorix://x/share?title=Tri", true, true, {"share"}},
      {"quorix://x/share?chatId=" + chat->id, false, false, {}},
      {"quorix://x/go?page=about", true, true, {"/settings?page=about"}},
      {"quorix://x/go?page=backup", false, false, {}},
      {"quorix://x/unknown", true, false, {}},
      {"quorix://x/", true, false, {}},
  };
  // A search without a keyword opens with "(none)", the prefix "Tri" finds the chat to share, and
  // page=about maps to the settings route. Every screen path returns false and opens nothing
  // without a screen, and an unknown or empty path returns false even with one.
  for (const Case& c : cases) {
    ui.opened.clear();
    EXPECT_EQ(handle(c.link, c.withScreen), c.result) << c.link;
    EXPECT_EQ(ui.opened, c.opened) << c.link;
  }
  // The share links leave the chat they found as the current one.
  EXPECT_EQ(home().curChatId, chat->id);
}

TEST_F(AppLinkTest, GoWithABadPageSaysSo) {
  std::vector<std::string> warnings;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { warnings.push_back(record.message); });
  // A missing page and an unknown page both still return true, and the same text goes to the snack
  // bar and to the log.
  EXPECT_TRUE(handle("quorix://x/go"));
  EXPECT_TRUE(handle("quorix://x/go?page=elsewhere"));
  const std::vector<std::string> expected{"Invalid link: Empty page", "Invalid link: elsewhere"};
  EXPECT_EQ(ui.snackBars, expected);
  EXPECT_EQ(warnings, expected);
}

TEST_F(AppLinkTest, SetChangesTheProfileOnlyAfterConfirmation) {
  const chat::ChatConfig before = res::OpenAICfg::current();

  // Answer 0 is the first offered button (cancel), and an empty optional is a dismissed dialog;
  // neither changes the profile.
  for (const std::optional<size_t> refusal : {std::optional<size_t>(0), std::optional<size_t>()}) {
    ui.nextAnswer = refusal;
    EXPECT_TRUE(handle("quorix://x/set?openAiModel=some-model&openAiKey=sk-abcdefghijklmnop"));
    EXPECT_EQ(res::OpenAICfg::current(), before) << "cancelled or dismissed";
  }
  ASSERT_EQ(ui.dialogs.size(), 2u);
  // Dialog text is recorded as title|body. The key is shown masked apart from its last four
  // characters, with the model on the next line.
  EXPECT_EQ(ui.dialogs[0],
            "Attention|Key: " + tessel::maskSecret("", 0) + "mnop\nModel: some-model");
  const auto& lib = tessel::l10n::LibL10n::current();
  // Cancel comes before OK, so the answer 1 given below confirms.
  EXPECT_EQ(ui.offered, (std::vector<std::string>{lib.cancel(), lib.ok()}));

  // With no screen to ask on, the change is dropped, but the link still counts as handled.
  EXPECT_TRUE(handle("quorix://x/set?openAiModel=some-model", false));
  EXPECT_EQ(res::OpenAICfg::current(), before) << "no screen to ask on";

  ui.nextAnswer = 1;
  EXPECT_TRUE(handle("quorix://x/set?openAiModel=some-model"));
  // Only the named field changes; the rest of the profile is kept.
  EXPECT_EQ(res::OpenAICfg::current(), before.copyWith({.model = "some-model"}));
}

TEST_F(AppLinkTest, SetMayNameTheApiKindAndNothingElse) {
  const chat::ChatConfig before = res::OpenAICfg::current();
  // An unknown apiKind rejects the whole link before any dialog, even with a valid model beside
  // it.
  EXPECT_TRUE(handle("quorix://x/set?apiKind=a-later-kind&openAiModel=m"));
  EXPECT_EQ(ui.snackBars, std::vector<std::string>{"Invalid link: apiKind a-later-kind"});
  EXPECT_TRUE(ui.dialogs.empty()) << "an unknown kind is not half applied";
  EXPECT_EQ(res::OpenAICfg::current(), before);

  ui.nextAnswer = 1;
  // A known kind on its own is enough to ask. The dialog names it in display form, and the model
  // keeps its old value.
  EXPECT_TRUE(handle("quorix://x/set?apiKind=ollama"));
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0], "Attention|API: Ollama");
  EXPECT_EQ(res::OpenAICfg::current().apiKind, chat::ApiKind::ollama);
  EXPECT_EQ(res::OpenAICfg::current().model, before.model);
}

TEST_F(AppLinkTest, SetWithoutValuesIsAnEmptyConfig) {
  const chat::ChatConfig before = res::OpenAICfg::current();
  // set with no recognised values is reported as an empty config and asks nothing.
  EXPECT_TRUE(handle("quorix://x/set"));
  EXPECT_EQ(ui.snackBars, std::vector<std::string>{"Invalid link: Empty config"});
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_EQ(res::OpenAICfg::current(), before);
}

TEST_F(AppLinkTest, IncomingSignalsReachTheHandlers) {
  home().ui = &ui;
  registerAppLinks();
  // The second registration is covered by opened below, which lists each link's screen exactly
  // once.
  registerAppLinks();
  const auto chat = addChat("Trip");
  using tessel::platform::AppSignal;
  // A command-line signal mixes flags with links, and only the link is acted on.
  onAppSignal({AppSignal::Kind::commandLine, {"--verbose", "quorix://x/search?keyword=a"}});
  // Text in an open signal that is not a link leads to one Attention dialog naming it, while the
  // valid share link beside it still runs.
  onAppSignal({AppSignal::Kind::open, {"other://x/share?chatId=" + chat->id, "not a link"}});
  EXPECT_EQ(ui.opened, (std::vector<std::string>{"search a", "share"}));
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_TRUE(ui.dialogs[0].starts_with("Attention|Invalid link: ")) << ui.dialogs[0];
}

TEST_F(AppLinkTest, TheLogShowsNoQueryOfAnIncomingLink) {
  // With logging fully on, every line that could carry the query is captured. The received link is
  // logged with its query replaced by an ellipsis, so the key appears on no line.
  tessel::log::Logger::setRootLevel(tessel::log::Level::all);
  std::vector<std::string> logged;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { logged.push_back(record.message); });
  onAppSignal({tessel::platform::AppSignal::Kind::open, {"quorix://x/set?openAiKey=sk-secret"}});
  ASSERT_FALSE(logged.empty());
  for (const std::string& line : logged) EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
  EXPECT_EQ(logged.front(), "Received links: [quorix://x/set?…]");
}

}  // namespace
}  // namespace quorix::links
