// The real program killed while an answer streams in: started again, it finds the answer as
// far as it had come a second before, marked as cut off. Process-wide state: one test per
// process; the program owns the app's bus name, so it runs alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "build_settings.h"
#include "quorix_app/core/res/migrations.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_model_service.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/store/box.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/paths.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;
using tessel::runUntil;
using tessel::testing::FakeModelService;

// The program with an optional link on its command line, its output in `log`, killed when
// the test is done with it.
class Program {
 public:
  Program(const fs::path& log, std::optional<std::string> link) {
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execl(QUORIX_PATH, QUORIX_PATH, link ? link->c_str() : nullptr, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { kill(SIGKILL); }

  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    waitpid(std::exchange(pid_, -1), nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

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

std::string textOf(const fs::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to 30 s for `done`; the program's output says why when it does not come.
void waitFor(const std::function<bool()>& done, const fs::path& log) {
  try {
    tessel::testing::waitUntil(done, std::chrono::seconds(30));
  } catch (const tessel::Error& error) {
    FAIL() << error.what() << "; the program wrote:\n" << textOf(log);
  }
}

TEST(AnswerKillTest, AnAnswerStreamingWhenTheProgramDiesIsThereAfterARestartMarkedCutOff) {
  tessel::testing::TempDir home;
  fs::create_directories(home.path() / ".config");
  tessel::testing::ScopedEnv homeEnv("HOME", home.path().c_str());
  tessel::testing::ScopedEnv dataEnv("XDG_DATA_HOME", (home / "data").c_str());
  tessel::platform::Ports::provide<tessel::platform::StandardDirs>(
      std::make_shared<tessel::testing::FakeStandardDirs>(home / "Documents"));
  runUntil(tessel::Paths::init());
  chat::registerRecordAdapters();
  runUntil(tessel::store::PrefStore::init());
  runUntil(store::Stores::init());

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
  // The first-run pages are done, so the home screen sends what the link asks.
  runUntil(store::Stores::setting().introVer().put(res::MigrationFns::currentBuild));
  runUntil(tessel::store::PrefStore::set("last_ver",
                                         tessel::store::Value(res::MigrationFns::currentBuild)));
  for (auto* each : store::Stores::all()) runUntil(each->box().flush());

  {
    Program streaming(home / "streaming.log",
                      std::string(build_settings::linkScheme) + "://chat/new?msg=Count&send=true");
    waitFor(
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
    Program restarted(home / "restarted.log", std::nullopt);
    waitFor(
        [&] {
          return textOf(home / "restarted.log").find("Received command line: []") !=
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
