// The search over every stored chat beside ripgrep over the same text in one file, in the same
// run: synthetic chats of 10 messages written to a history box file (sealed as the app seals
// them), searched where they lie. "Hello" and "Привет" occur nowhere, so both read
// everything; "quokka" is planted in every 997th chat, for the first hit. With "load", two
// busy processes run beside both for the whole run.
//
//   quorix_chat_search_driver [chats] [runs] [load]
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/synthetic_chats.h"
#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/home/chat_search.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "tessel/async/run_until.h"
#include "tessel/store/box_file.h"
#include "tessel/store/value_codec.h"

namespace {

using namespace quorix::bench;
using quorix::home::ChatMap;

constexpr int plantEvery = 997;
constexpr const char* planted = "quokka";

pid_t spawnQuiet(std::vector<std::string> arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& each : arguments) argv.push_back(each.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "could not run %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// posix_spawn, not fork: a fork would leave every page of this process copy-on-write.
double ripgrepMillis(const std::string& word, const std::string& path) {
  const auto start = Clock::now();
  const pid_t child = spawnQuiet({"rg", "-i", "-F", "--count-matches", word, path});
  int status = 0;
  if (waitpid(child, &status, 0) != child) std::exit(1);
  return millisSince(start);
}

// The history box file as the app writes it, and the text of the same chats in one file:
// each chat's name, then its messages as Markdown. The list keeps only ids and names.
struct Written {
  std::vector<ChatMap::Entry> list;
  size_t textBytes = 0;
  size_t fileBytes = 0;
};

Written writeChats(int count, const std::string& boxPath, const std::string& textPath,
                   const tessel::store::BoxCipher& cipher) {
  Written written;
  SyntheticChats synthetic(7);
  tessel::store::BoxFile file(boxPath, "history");
  std::ofstream text(textPath, std::ios::binary);
  std::vector<tessel::store::BoxFile::Change> batch;
  std::string associated;
  for (int index = 0; index < count; ++index) {
    auto chat = std::make_shared<quorix::chat::ChatHistory>(synthetic.chat(10));
    if (index % plantEvery == plantEvery / 2) {
      chat->items.edit().front().content.front().raw += " Have you seen a Quokka?";
    }
    text << chat->name.value_or("") << '\n';
    for (const quorix::chat::ChatHistoryItem& item : *chat->items) {
      text << quorix::chat::toMarkdown(item) << '\n';
    }
    tessel::store::BinaryWriter payload;
    payload.writeVarint(chat->id.size());
    payload.bytes().append(chat->id);
    payload.writeValue(tessel::store::Value::record(chat));
    std::string rowId = cipher.rowId(chat->id);
    std::string sealed =
        cipher.seal(tessel::store::associatedData("history", rowId, associated), payload.bytes());
    written.fileBytes += sealed.size();
    batch.push_back({std::move(rowId), std::move(sealed)});
    if (batch.size() == 1000) file.apply(std::exchange(batch, {}));
    auto listed = std::make_shared<quorix::chat::ChatHistory>(quorix::chat::ChatHistory{chat->id});
    listed->name = chat->name;
    written.list.emplace_back(chat->id, std::move(listed));
  }
  file.apply(batch);
  written.textBytes = static_cast<size_t>(text.tellp());
  return written;
}

tessel::Task<void> nothingPending() { co_return; }

struct SearchFigures {
  double uiStartMillis;                  // from the call until the UI thread's loop turns again
  std::optional<double> firstHitMillis;  // until the first found chat is on the UI thread
  double wallMillis;                     // until the whole result is on the UI thread
  size_t found;
};

SearchFigures search(const ChatMap& chats, const std::string& boxPath,
                     const std::shared_ptr<const tessel::store::BoxCipher>& cipher,
                     const std::string& word) {
  struct Probe {
    Clock::time_point turnedAt;
  } probe;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        static_cast<Probe*>(data)->turnedAt = Clock::now();
        return G_SOURCE_REMOVE;
      },
      &probe, nullptr);
  SearchFigures figures{};
  const auto start = Clock::now();
  std::vector<quorix::store::ChatRef> listed;
  listed.reserve(chats.size());
  for (const auto& [id, chat] : chats.entries()) listed.push_back(chat);
  quorix::home::SearchScope scope{std::move(listed), boxPath, "history", cipher, nothingPending()};
  tessel::runUntil(
      quorix::home::searchChats(std::move(scope), word,
                                [&](std::vector<quorix::home::ChatFound> found, double) {
                                  if (!found.empty() && !figures.firstHitMillis) {
                                    figures.firstHitMillis = millisSince(start);
                                  }
                                  figures.found += found.size();
                                }),
      std::chrono::minutes(1));
  figures.wallMillis = millisSince(start);
  figures.uiStartMillis = std::chrono::duration<double, std::milli>(probe.turnedAt - start).count();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const bool load = argc > 3 && std::strcmp(argv[3], "load") == 0;
  quorix::chat::registerRecordAdapters();

  gchar* directory = g_dir_make_tmp("quorix-search-XXXXXX", nullptr);
  const std::string boxPath = std::string(directory) + "/history.hive";
  const std::string textPath = std::string(directory) + "/chats.txt";
  tessel::store::BoxCipher::Key key{};
  const std::string random = tessel::store::secureRandomBytes(key.size());
  std::copy(random.begin(), random.end(), key.begin());
  const auto cipher = std::make_shared<const tessel::store::BoxCipher>(key);
  Written written = writeChats(count, boxPath, textPath, *cipher);
  const ChatMap chats(std::move(written.list));
  std::printf(
      "%d chats of 10 messages, %.1f MB of text, %.1f MB sealed in the box file; %s; median of "
      "%d runs, alternating\n",
      count, static_cast<double>(written.textBytes) / 1e6,
      static_cast<double>(written.fileBytes) / 1e6, load ? "two busy processes beside" : "quiet",
      runs);

  std::vector<pid_t> busy;
  if (load) {
    for (int each = 0; each < 2; ++each) busy.push_back(spawnQuiet({"yes"}));
  }
  for (const std::string word : {"Hello", "Привет", planted}) {
    std::vector<double> uiStart, firstHit, wall, ripgrep;
    size_t found = 0;
    search(chats, boxPath, cipher, word);  // warm-up: the case tables, the page cache, the workers
    ripgrepMillis(word, textPath);
    for (int run = 0; run < runs; ++run) {
      const SearchFigures figures = search(chats, boxPath, cipher, word);
      uiStart.push_back(figures.uiStartMillis);
      if (figures.firstHitMillis) firstHit.push_back(*figures.firstHitMillis);
      wall.push_back(figures.wallMillis);
      found = figures.found;
      ripgrep.push_back(ripgrepMillis(word, textPath));
    }
    std::printf("\"%s\" (%zu chats found)\n", word.c_str(), found);
    std::printf("  %-44s %7.2f ms (max %.2f)\n", "UI thread busy when the search starts",
                median(uiStart), *std::max_element(uiStart.begin(), uiStart.end()));
    if (!firstHit.empty()) {
      std::printf("  %-44s %7.1f ms (max %.1f)\n", "First found chat on the UI thread",
                  median(firstHit), *std::max_element(firstHit.begin(), firstHit.end()));
    }
    std::printf("  %-44s %7.1f ms\n", "Search, until the whole result is in", median(wall));
    std::printf("  %-44s %7.1f ms\n", "rg -i -F --count-matches over the file", median(ripgrep));
    std::printf("  %-44s %7.2f x\n", "Search / rg", median(wall) / median(ripgrep));
  }
  for (const pid_t each : busy) {
    kill(each, SIGTERM);
    waitpid(each, nullptr, 0);
  }
  for (const char* name :
       {"/history.hive", "/history.hive-wal", "/history.hive-shm", "/chats.txt"}) {
    g_remove((std::string(directory) + name).c_str());
  }
  g_rmdir(directory);
  g_free(directory);
  return 0;
}
