#include <map>
#include <string>
#include <vector>

#include "home_page_test.h"

namespace quorix::view {
namespace {

using tessel::testing::FakeModelService;
using tessel::testing::waitUntil;

// The number of messages each stored chat holds.
std::map<std::string, size_t> storedLengths() {
  std::map<std::string, size_t> lengths;
  for (const auto& [id, chat] : store::Stores::history().fetchAll()) {
    lengths[id] = chat->items->size();
  }
  return lengths;
}

// What the answer on screen says so far.
std::string answerSoFar() {
  const store::ChatRef chat = home::home().curChat();
  if (!chat || chat->items->empty() || chat->items->back().content.empty()) return {};
  return chat->items->back().content.front().raw;
}

// Many answers in one window session, as a long day of use: some stopped while they stream,
// the chat on screen switched between them and the theme changed halfway. The sanitizer
// build checks every access on the way, and every allocation when the process ends.
TEST_F(HomePageTest, TwoHundredAnswersWithStopsSwitchesAndAThemeChangeInOneSession) {
  constexpr int answers = 200;
  constexpr int answersPerChat = 20;
  useFakeService();
  std::vector<std::string> chats;
  std::map<std::string, size_t> expected;
  for (int answer = 0; answer < answers; ++answer) {
    SCOPED_TRACE("answer " + std::to_string(answer));
    const bool stopped = answer % 10 == 9;
    auto reply = FakeModelService::streamOf(
        std::vector<std::string>(stopped ? 400 : 12, "word " + std::to_string(answer) + " "));
    reply.chunkGapMs = stopped ? 20 : 1;
    service_.enqueue("/chat/completions", std::move(reply));
    const std::string text = "Question " + std::to_string(answer);
    if (answer % answersPerChat == 0) {
      sendThroughTheButton(text);
      chats.push_back(*home::home().curChatId);
    } else {
      page().inputBar().input().setText(text);
      page().inputBar().sendButton().clicked();
    }
    const std::string chat = *home::home().curChatId;
    if (stopped) {
      // The button turns into stop on the frame after the answer began.
      waitUntil([&] { return answerSoFar().starts_with("word") && page().inputBar().showsStop(); });
      page().inputBar().sendButton().clicked();
    }
    waitUntil([&] {
      return service_.requests().size() == static_cast<size_t>(answer + 1) &&
             home::home().loadingChatIds.empty() && !page().inputBar().showsStop();
    });
    expected[chat] += 2;

    if (answer % 7 == 6 && chats.size() > 1) home::switchChat(chats[answer % chats.size()]);
    if (answer == answers / 2) tessel::runUntil(store::Stores::setting().themeMode().put(2));
  }
  tessel::runUntil(store::Stores::setting().themeMode().put(1));

  EXPECT_EQ(service_.requests().size(), static_cast<size_t>(answers));
  waitUntil([&] {
    const auto stored = storedLengths();
    for (const auto& [id, length] : expected) {
      const auto found = stored.find(id);
      if (found == stored.end() || found->second != length) return false;
    }
    return true;
  });
}

}  // namespace
}  // namespace quorix::view
