// Figures for the backup document: decoding against simdjson's plain parse, encoding speed,
// and a merge against writing the same chats one by one.
#include <simdjson.h>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/synthetic_chats.h"
#include "quorix_app/core/backup/backup.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/run_until.h"
#include "tessel/async/spawn.h"
#include "tessel/json/padded_text.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/store/box_cipher.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"

namespace {

namespace fs = std::filesystem;
using quorix::backup::Backup;
using quorix::bench::Clock;
using quorix::bench::cpuMillis;
using quorix::bench::median;
using quorix::bench::millisSince;

template <class Fn>
double timed(Fn fn) {
  const auto start = Clock::now();
  fn();
  return millisSince(start);
}

// Wall-clock time, and CPU time of the calling thread and of all threads: on a loaded machine
// the wall clock follows the scheduler, the CPU times follow the work.
struct Timing {
  double wall, thread, process;
};

template <class Fn>
Timing timedWithCpu(Fn fn) {
  const double thread = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
  const double process = cpuMillis(CLOCK_PROCESS_CPUTIME_ID);
  const double wall = timed(fn);
  return {wall, cpuMillis(CLOCK_THREAD_CPUTIME_ID) - thread,
          cpuMillis(CLOCK_PROCESS_CPUTIME_ID) - process};
}

template <class Fn>
double bestOf(int runs, Fn fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, timed(fn));
  return best;
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// simdjson's parse and the decode run alternately, one warm-up each, so both meet the same
// load on a shared machine.
struct SideBySide {
  static constexpr int runs = 7;
  std::vector<double> simdjsonMs, decodeMs, simdjsonCpu, decodeCpu, decodeThreadCpu;

  void print(double mb) const {
    const double simdjsonMedian = median(simdjsonMs), decodeMedian = median(decodeMs);
    const double simdjsonBest = *std::min_element(simdjsonMs.begin(), simdjsonMs.end());
    const double decodeBest = *std::min_element(decodeMs.begin(), decodeMs.end());
    std::printf("  simdjson %8.1f ms  %7.1f MB/s (DOM parse, median of %d; best %.1f ms)\n",
                simdjsonMedian, mb / simdjsonMedian * 1000, runs, simdjsonBest);
    std::printf("  decode   %8.1f ms  %7.1f MB/s (median of %d; best %.1f ms)\n", decodeMedian,
                mb / decodeMedian * 1000, runs, decodeBest);
    std::printf("  decode / simdjson: %.2f x (medians), %.2f x (bests)\n",
                decodeMedian / simdjsonMedian, decodeBest / simdjsonBest);
    std::printf(
        "  CPU time, medians: simdjson %.1f ms; decode %.1f ms in all threads, %.1f ms in "
        "the calling one\n",
        median(simdjsonCpu), median(decodeCpu), median(decodeThreadCpu));
  }
};

template <class Parse, class Decode>
SideBySide sideBySide(Parse parse, Decode decode) {
  SideBySide figures;
  for (int i = 0; i <= SideBySide::runs; ++i) {
    const Timing parsed = timedWithCpu(parse);
    const Timing read = timedWithCpu(decode);
    if (i == 0) continue;
    figures.simdjsonMs.push_back(parsed.wall);
    figures.decodeMs.push_back(read.wall);
    figures.simdjsonCpu.push_back(parsed.process);
    figures.decodeCpu.push_back(read.process);
    figures.decodeThreadCpu.push_back(read.thread);
  }
  return figures;
}

Backup syntheticBackup(int chats, uint32_t seed) {
  quorix::bench::SyntheticChats generator(seed);
  Backup backup;
  backup.lastModTime = 4'000'000'000'000;
  for (int i = 0; i < chats; ++i) backup.history.push_back(generator.chat(10));
  backup.configs.push_back(quorix::chat::ChatConfig::defaults());
  return backup;
}

tessel::Task<void> flushAll() {
  for (auto* store : quorix::store::Stores::all()) co_await store->box().flush();
}

// The stores in a HOME of their own, where a merge's safety copy can be written.
void openStoresInOwnHome() {
  std::string pattern = (fs::temp_directory_path() / "quorix-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  setenv("HOME", dir.c_str(), 1);
  tessel::platform::gtk::registerStandardDirs();
  tessel::runUntil(tessel::Paths::init(), std::chrono::minutes(1));
  tessel::store::BoxCipher::Key key{};
  key.fill(3);
  tessel::runUntil(
      quorix::store::Stores::init(dir, std::make_shared<const tessel::store::BoxCipher>(key)),
      std::chrono::minutes(5));
}

void storeAll(const Backup& backup) {
  for (const auto& chat : backup.history) {
    tessel::spawn(
        quorix::store::Stores::history().put(std::make_shared<quorix::chat::ChatHistory>(chat)));
  }
  tessel::runUntil(flushAll(), std::chrono::minutes(5));
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Two machines that agreed on 10,000 chats, then changed 1,000 each apart: the server's copy
// meets the local stores, merged chat by chat or replacing them whole. One operation per
// process, so that its peak memory is its own.
int mergeFigures(bool merge) {
  openStoresInOwnHome();
  const auto& history = quorix::store::Stores::history();
  storeAll(syntheticBackup(10000, 22));
  for (const auto& [id, chat] : history.fetchAll()) {
    chat->syncedAt = chat->changedAt;
    tessel::spawn(history.putMerged(chat));
  }
  Backup remote = Backup::loadFromStore();
  quorix::bench::SyntheticChats generator(23);
  const int64_t later = tessel::nowMillis() + 60'000;
  for (size_t i = 0; i < 1000; ++i) {
    remote.history[i].items = generator.chat(11).items;
    remote.history[i].changedAt = later;
  }
  const auto local = history.fetchAll();
  for (size_t i = 5000; i < 6000; ++i) {
    auto changed = std::make_shared<quorix::chat::ChatHistory>(local[i].second->copyWith({}, {}));
    changed->name = "changed here";
    tessel::spawn(history.put(changed));
  }
  tessel::runUntil(flushAll(), std::chrono::minutes(5));
  const long rssBefore = peakRssKb();
  const auto start = Clock::now();
  if (merge) {
    tessel::runUntil(remote.merge(quorix::backup::MergeMode::sync), std::chrono::minutes(5));
  } else {
    tessel::runUntil(remote.replaceLocal(), std::chrono::minutes(5));
  }
  tessel::runUntil(flushAll(), std::chrono::minutes(5));
  const double ms = millisSince(start);
  std::printf(
      "%s 10,000 x 10,000 chats, 1,000 changed on each side: %8.1f ms, peak %.1f MB "
      "(%.1f MB before it)\n",
      merge ? "merge  " : "replace", ms, static_cast<double>(peakRssKb()) / 1024,
      static_cast<double>(rssBefore) / 1024);
  fs::remove_all(std::getenv("HOME"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quorix::chat::registerRecordAdapters();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "merge" || mode == "replace") return mergeFigures(mode == "merge");
  const int chats = argc > 1 ? std::stoi(argv[1]) : 25000;

  // Encoding and decoding a large document.
  const Backup big = syntheticBackup(chats, 11);
  std::string document;
  const double encodeMs = bestOf(3, [&] { document = big.toJsonString(); });
  const double mb = static_cast<double>(document.size()) / 1e6;
  std::printf("Backup of %d chats: %.1f MB\n", chats, mb);
  std::printf("encode   %8.1f ms  %7.1f MB/s\n", encodeMs, mb / encodeMs * 1000);

  // Every decoded backup is kept until both comparisons are done, so that each decode builds
  // its records in memory never used before, as the app does, and freeing them is not counted.
  std::vector<Backup> decoded;
  // In memory: both read the text where it lies, padded as a file is read; simdjson's parser
  // is kept warm, its buffers reused, while every decode builds its records in fresh memory.
  {
    const simdjson::padded_string padded(document);
    const tessel::json::PaddedText input(document);
    simdjson::dom::parser parser;
    size_t faultedBytes = 0;
    const SideBySide figures = sideBySide(
        [&] {
          if (parser.parse(padded).error()) std::printf("simdjson failed\n");
        },
        [&] {
          const long faults = minorFaults();
          decoded.push_back(Backup::fromJsonString(input));
          faultedBytes = static_cast<size_t>(minorFaults() - faults) * pageSize();
        });
    std::printf("In memory, simdjson's parser reused (%zu chats decoded):\n",
                decoded.front().history.size());
    figures.print(mb);
    std::printf("  memory first written by one decode: %.1f MB\n",
                static_cast<double>(faultedBytes) / 1e6);
  }

  // From the file, each once as a program reads a file it is given: simdjson's load() with a
  // new parser, the backup read and decoded.
  {
    const fs::path file = fs::temp_directory_path() / "quorix-bench-backup.json";
    tessel::writeFileBytes(file.string(), document);
    const SideBySide figures = sideBySide(
        [&] {
          simdjson::dom::parser fresh;
          if (fresh.load(file.string()).error()) std::printf("simdjson failed\n");
        },
        [&] {
          decoded.push_back(
              Backup::fromJsonString(tessel::json::PaddedText::readFile(file.string())));
        });
    std::printf("From the file, a new parser each time:\n");
    figures.print(mb);
    fs::remove(file);
  }
  decoded.clear();

  openStoresInOwnHome();
  const Backup resident = syntheticBackup(10000, 22);
  auto start = Clock::now();
  storeAll(resident);
  const double putMs = millisSince(start);
  std::printf("put 10,000 chats   %8.1f ms\n", putMs);

  // A backup of the stored chats as a sync or an export takes it, none of them open: the
  // calling thread, the UI thread in the app, only gathers them.
  const auto stored = quorix::store::Stores::history().fetchAll();
  for (const auto& [id, chat] : stored) chat->items.release();
  size_t written = 0;
  const Timing backup = timedWithCpu(
      [&] { written = tessel::runUntil(Backup::backup(), std::chrono::minutes(5)).size(); });
  std::printf(
      "backup of %zu stored chats %8.1f ms (%.1f MB), %.1f ms of it on the calling thread\n",
      stored.size(), backup.wall, static_cast<double>(written) / 1e6, backup.thread);
  fs::remove_all(std::getenv("HOME"));
  return 0;
}
