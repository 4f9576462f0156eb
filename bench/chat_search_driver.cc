// The search over every chat beside ripgrep over the same text in one file, in the same run:
// 10,000 synthetic chats of 10 messages, words that occur nowhere, so both read everything.
// Also how long the UI thread is busy before its loop runs again once a search starts.
//
//   quorix_chat_search_driver [chats] [runs]
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/synthetic_chats.h"
#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/home/chat_search.h"
#include "quorix_app/data/model/chat/packed_items.h"
#include "tessel/async/run_until.h"

namespace {

using namespace quorix::bench;
using quorix::home::ChatMap;

// The text the search reads, chat by chat: the name, then the messages as Markdown.
size_t writeText(const ChatMap& chats, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& [id, chat] : chats.entries()) {
    out << chat->name.value_or("") << '\n';
    for (const quorix::chat::ChatHistoryItem& item : *chat->items) {
      out << quorix::chat::toMarkdown(item) << '\n';
    }
  }
  return static_cast<size_t>(out.tellp());
}

// posix_spawn, not fork: a fork would leave every page of this process copy-on-write, and
// the next search would pay a page fault for each chat it touches.
double ripgrepMillis(const std::string& word, const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "rg", ignoreCase = "-i", fixed = "-F", count = "--count-matches";
  std::string pattern = word, file = path;
  char* const arguments[] = {program.data(), ignoreCase.data(), fixed.data(), count.data(),
                             pattern.data(), file.data(),       nullptr};
  const auto start = Clock::now();
  pid_t child = 0;
  int status = 0;
  if (posix_spawnp(&child, "rg", &actions, nullptr, arguments, environ) != 0 ||
      waitpid(child, &status, 0) != child) {
    std::fprintf(stderr, "could not run rg: is ripgrep installed?\n");
    std::exit(1);
  }
  const double millis = millisSince(start);
  posix_spawn_file_actions_destroy(&actions);
  return millis;
}

struct SearchFigures {
  double uiStartMillis;     // from the call until the UI thread's loop turns again
  double uiStartCpuMillis;  // the UI thread's CPU time over the same span
  double wallMillis;        // until the result is back on the UI thread
  double uiCpuMillis;       // all the UI thread's work for the search, start and result
  size_t found;
};

SearchFigures search(const ChatMap& chats, const std::string& word) {
  struct Probe {
    Clock::time_point turnedAt;
    double cpuAt;
  } probe;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& turned = *static_cast<Probe*>(data);
        turned.turnedAt = Clock::now();
        turned.cpuAt = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
        return G_SOURCE_REMOVE;
      },
      &probe, nullptr);
  const double cpuBefore = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
  const auto start = Clock::now();
  const auto found = tessel::runUntil(
      quorix::home::searchChats(quorix::home::snapshotChats(chats), word), std::chrono::minutes(1));
  const double wall = millisSince(start);
  return {std::chrono::duration<double, std::milli>(probe.turnedAt - start).count(),
          probe.cpuAt - cpuBefore, wall, cpuMillis(CLOCK_THREAD_CPUTIME_ID) - cpuBefore,
          found.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

  SyntheticChats synthetic(7);
  std::vector<ChatMap::Entry> entries;
  for (int i = 0; i < count; ++i) {
    auto chat = std::make_shared<quorix::chat::ChatHistory>(synthetic.chat(10));
    entries.emplace_back(chat->id, std::move(chat));
  }
  const ChatMap chats(std::move(entries));

  gchar* directory = g_dir_make_tmp("quorix-search-XXXXXX", nullptr);
  const std::string path = std::string(directory) + "/chats.txt";
  const size_t bytes = writeText(chats, path);
  // As the app holds them while none is open.
  size_t packedBytes = 0;
  for (const auto& [id, chat] : chats.entries()) {
    chat->items.pack();
    packedBytes += chat->items.packed()->compressedSize();
  }
  std::printf(
      "%d chats of 10 messages, %.1f MB of text, packed in %.1f MB; median of %d runs, "
      "alternating\n",
      count, static_cast<double>(bytes) / 1e6, static_cast<double>(packedBytes) / 1e6, runs);

  for (const std::string word : {"Hello", "Привет"}) {
    std::vector<double> uiStart, uiStartCpu, wall, uiCpu, ripgrep;
    size_t found = 0;
    search(chats, word);  // warm-up: the case tables, the page cache, the worker threads
    ripgrepMillis(word, path);
    for (int run = 0; run < runs; ++run) {
      const SearchFigures figures = search(chats, word);
      uiStart.push_back(figures.uiStartMillis);
      uiStartCpu.push_back(figures.uiStartCpuMillis);
      wall.push_back(figures.wallMillis);
      uiCpu.push_back(figures.uiCpuMillis);
      found = figures.found;
      ripgrep.push_back(ripgrepMillis(word, path));
    }
    std::printf("\"%s\" (%zu found)\n", word.c_str(), found);
    std::printf("  %-44s %7.2f ms (max %.2f), CPU %.2f ms (max %.2f)\n",
                "UI thread busy when the search starts", median(uiStart),
                *std::max_element(uiStart.begin(), uiStart.end()), median(uiStartCpu),
                *std::max_element(uiStartCpu.begin(), uiStartCpu.end()));
    std::printf("  %-44s %7.2f ms\n", "UI thread CPU for the whole search", median(uiCpu));
    std::printf("  %-44s %7.1f ms\n", "Search, until the result is on the UI thread", median(wall));
    std::printf("  %-44s %7.1f ms\n", "rg -i -F --count-matches over the file", median(ripgrep));
    std::printf("  %-44s %7.2f x\n", "Search / rg", median(wall) / median(ripgrep));
  }
  g_remove(path.c_str());
  g_rmdir(directory);
  g_free(directory);
  return 0;
}
