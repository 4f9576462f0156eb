// The real program killed while an answer streams in: started again, it finds the answer as
// far as it had come a second before, marked as cut off. Process-wide state: one test per
// process; the program owns the app's bus name, so it runs alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>

#include "build_settings.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_model_service.h"
#include "support/real_program.h"
#include "tessel/async/run_until.h"
#include "tessel/store/box.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/paths.h"

namespace quorix {
namespace {

using tessel::runUntil;
using tessel::testing::FakeModelService;

// The chat that ends with an answer as the program left it on disk, read through a box of
// our own.
std::optional<chat::ChatHistory> storedExchange() {
  const auto box = runUntil(tessel::store::Box::open(
      "history_enc", tessel::Paths::doc(), tessel::store::SecureStore::shared().cipher()));
  for (const auto& [id, value] : box->entries()) {
    const auto chat = value.recordAs<chat::ChatHistory>();
    if (chat && chat->items->size() >= 2 && chat->items->back().role == chat::ChatRole::assist) {
      return *chat;
    }
  }
  return std::nullopt;
}

const chat::ChatHistoryItem& answerItem(const chat::ChatHistory& chat) {
  return chat.items->back();
}
const chat::ChatHistoryItem& questionItem(const chat::ChatHistory& chat) {
  return chat.items->at(chat.items->size() - 2);
}
std::string answerOf(const chat::ChatHistory& chat) { return answerItem(chat).content.at(0).raw; }

TEST(AnswerKillTest, AnAnswerStreamingWhenTheProgramDiesIsThereAfterARestartMarkedCutOff) {
  testing::ProgramHome home;

  // An answer that keeps coming, with pauses long enough for it to be stored as it grows.
  FakeModelService service;
  FakeModelService::Reply endless;
  for (const char* piece : {"one ", "two ", "three ", "four "})
    endless.chunks.push_back(FakeModelService::chunkEvent(piece));
  endless.chunkGapMs = 700;
  endless.holdOpen = true;
  service.enqueue("/chat/completions", endless);
  runUntil(store::Stores::config().put(chat::ChatConfig::defaults().copyWith(
      {.id = "kill", .url = service.baseUrl(), .key = "sk", .model = "gpt-4o"})));
  runUntil(store::Stores::config().profileId().put("kill"));
  runUntil(store::Stores::setting().genTitle().put(false));
  home.flush();

  {
    testing::Program streaming(home / "streaming.log", std::string(build_settings::linkScheme) +
                                                           "://chat/new?msg=Count&send=true");
    testing::waitFor(
        [] {
          const auto chat = storedExchange();
          return chat && answerOf(*chat).starts_with("one two three");
        },
        home / "streaming.log");
    streaming.kill(SIGKILL);
  }
  EXPECT_EQ(
      std::count_if(service.requests().begin(), service.requests().end(),
                    [](const auto& request) { return request.path.ends_with("/completions"); }),
      1);

  {
    // Started again, the program loads what it stored and keeps it as it was.
    testing::Program restarted(home / "restarted.log", std::nullopt);
    testing::waitFor(
        [&] {
          return testing::textOf(home / "restarted.log").find("Received command line: []") !=
                 std::string::npos;
        },
        home / "restarted.log");
    restarted.kill(SIGTERM);
  }
  const auto chat = storedExchange();
  ASSERT_TRUE(chat);
  EXPECT_EQ(questionItem(*chat).content.at(0).raw, "Count");
  EXPECT_TRUE(answerOf(*chat).starts_with("one two three")) << answerOf(*chat);
  EXPECT_EQ(answerItem(*chat).answerEnd, chat::AnswerEnd::cutOff);
}

}  // namespace
}  // namespace quorix
