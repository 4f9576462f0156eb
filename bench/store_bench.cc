// Whole-store figures: opening the boxes and loading every chat against a plain SQLite read
// of the same rows, the cost of handing a large chat to the store, sustained small writes,
// and the memory the loaded chats take.
//
//   quorix_store_bench [chats] [messages]     (defaults: 10000 chats of 10 messages)
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/synthetic_chats.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/config_store.h"
#include "quorix_app/data/store/history_store.h"
#include "quorix_app/data/store/setting_store.h"
#include "quorix_app/data/store/tool_store.h"
#include "tessel/async/run_until.h"
#include "tessel/async/when_all.h"
#include "tessel/store/box_cipher.h"
#include "tessel/store/box_file.h"
#include "tessel/store/value_codec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorix::store::ConfigStore;
using quorix::store::HistoryStore;
using quorix::store::SettingStore;
using quorix::store::ToolStore;
using tessel::runUntil;
using tessel::Task;

// Upper bound on each wait below for opening or flushing the stores, which can take long with tens
// of thousands of chats.
constexpr auto kLong = std::chrono::minutes(10);

// Wall-clock milliseconds from steady_clock, so changes to the system clock do not skew the
// figures.
double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value so sorting leaves the caller's order alone. Index size/2 is the upper
// middle value for an even count, e.g. index 2 of 4. Needs at least one value; the callers pass 7
// or 200.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Bytes glibc's allocator counts as handed out; the difference across open+fetchAll is the heap
// the loaded chats hold.
size_t heapInUse() { return mallinfo2().uordblks; }

// The array starts at zero, so a failed getloadavg reports 0.
double loadAverage() {
  double averages[1] = {0};
  getloadavg(averages, 1);
  return averages[0];
}

// CPU time of all threads of the process, in milliseconds: the work done, whatever else the
// machine runs.
double cpuMillis() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Seconds and nanoseconds are summed to milliseconds, e.g. 2 s and 500,000,000 ns give 2500 ms.
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Groups the four stores so that one open times all four inits awaited together through whenAll,
// and one close shuts all their boxes.
struct OpenStores {
  SettingStore setting;
  HistoryStore history;
  ConfigStore config;
  ToolStore tool;

  // Blocks in runUntil until every init has finished or kLong has passed.
  void open(const std::string& dir, std::shared_ptr<const tessel::store::BoxCipher> cipher) {
    std::vector<Task<void>> opening;
    opening.push_back(setting.init(dir, cipher));
    opening.push_back(history.init(dir, cipher));
    opening.push_back(config.init(dir, cipher));
    opening.push_back(tool.init(dir, cipher));
    runUntil(tessel::whenAll(std::move(opening)), kLong);
  }
  void close() {
    // Reaches each store through its PersistentStore base; each round closes its boxes so the next
    // round opens the files anew.
    for (tessel::store::PersistentStore* each :
         std::initializer_list<tessel::store::PersistentStore*>{&setting, &history, &config,
                                                                &tool}) {
      each->box().close();
    }
  }
};

// Every row of the history file, read as SQLite hands it over: no decryption, no decoding.
size_t plainSelect(const std::string& path) {
  // The baseline copies every id and data blob into owned strings, so it pays the same copies out
  // of SQLite's buffers that a reader keeping the rows would.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, data FROM entries", -1, &statement, nullptr);
  std::vector<std::pair<std::string, std::string>> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    rows.emplace_back(std::string(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                  sqlite3_column_bytes(statement, 0)),
                      std::string(static_cast<const char*>(sqlite3_column_blob(statement, 1)),
                                  sqlite3_column_bytes(statement, 1)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // The count is compared with the number of chats fetchAll returned.
  return rows.size();
}

}  // namespace

int main(int argc, char** argv) {
  // std::stoi throws on an argument that is not a number.
  const int chats = argc > 1 ? std::stoi(argv[1]) : 10000;
  const int messages = argc > 2 ? std::stoi(argv[2]) : 10;
  quorix::chat::registerRecordAdapters();
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable string
  // handed over through data().
  std::string pattern = (fs::temp_directory_path() / "quorix-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  tessel::store::BoxCipher::Key key{};
  // A fresh random key per run; the copy fills exactly key.size() bytes.
  const std::string random = tessel::store::secureRandomBytes(key.size());
  std::copy(random.begin(), random.end(), key.begin());
  const auto cipher = std::make_shared<const tessel::store::BoxCipher>(key);

  std::printf("Generating %d chats of %d messages in %s ...\n", chats, messages, dir.c_str());
  size_t textBytes = 0;
  {
    // These stores go out of scope right after generation, so their state does not carry into the
    // measurements.
    OpenStores stores;
    stores.open(dir, cipher);
    textBytes = quorix::bench::writeSyntheticHistory(stores.history, chats, messages, 7);
    stores.close();
  }
  // The same file is read directly below, both by plain SQLite and as the BoxFile named
  // "history_enc".
  const std::string historyPath = dir + "/history_enc.hive";
  std::printf("Message text: %.1f MB; history file: %.1f MB\n", textBytes / 1e6,
              fs::file_size(historyPath) / 1e6);

  // Side by side, alternating, after one warm-up of each.
  std::vector<double> selectTimes, loadTimes, selectCpu, loadCpu;
  // Holds the count from the last round for the report.
  size_t loaded = 0;
  // Round 0 of each side is a warm-up and is dropped, which leaves the 7 samples the report calls
  // "median of 7".
  for (int round = 0; round < 8; ++round) {
    auto start = Clock::now();
    double cpuStart = cpuMillis();
    const size_t rows = plainSelect(historyPath);
    if (round > 0) {
      selectTimes.push_back(millisSince(start));
      selectCpu.push_back(cpuMillis() - cpuStart);
    }

    // A new OpenStores each round, so every timed load includes opening all four boxes.
    OpenStores stores;
    start = Clock::now();
    cpuStart = cpuMillis();
    stores.open(dir, cipher);
    loaded = stores.history.fetchAll().size();
    if (round > 0) {
      loadTimes.push_back(millisSince(start));
      loadCpu.push_back(cpuMillis() - cpuStart);
    }
    stores.close();
    // Fewer raw rows than loaded chats is reported but does not stop the run.
    if (rows < loaded) std::printf("row count mismatch\n");
  }
  const double selectMs = median(selectTimes), loadMs = median(loadTimes);
  const double bestSelectMs = *std::min_element(selectTimes.begin(), selectTimes.end());
  const double bestLoadMs = *std::min_element(loadTimes.begin(), loadTimes.end());

  // Where the load's work goes, one thread, one step at a time.
  double readMs = 0, decryptMs = 0, decodeMs = 0;
  {
    // Each stage is timed as CPU time on this thread, so the three figures split the work that
    // open+fetchAll spreads over threads.
    std::vector<tessel::store::BoxFile::Row> rows;
    double cpuStart = cpuMillis();
    rows = tessel::store::BoxFile(historyPath, "history_enc").readAll();
    readMs = cpuMillis() - cpuStart;
    std::vector<std::string> plain;
    plain.reserve(rows.size());
    std::string associated;
    cpuStart = cpuMillis();
    for (const auto& row : rows) {
      // Each ciphertext is opened with associated data built from the box name and the row id; the
      // result is dereferenced unchecked.
      plain.push_back(*cipher->open(
          tessel::store::associatedData("history_enc", row.id, associated), row.data));
    }
    decryptMs = cpuMillis() - cpuStart;
    cpuStart = cpuMillis();
    std::vector<tessel::store::Value> values;
    values.reserve(plain.size());
    for (const std::string& payload : plain) {
      tessel::store::BinaryReader reader(payload);
      // The payload starts with a varint length and that many bytes, which are skipped before the
      // value itself is decoded.
      reader.bytes(reader.readVarint());
      values.push_back(reader.readValue());
    }
    decodeMs = cpuMillis() - cpuStart;
  }

  // Memory held by the loaded chats.
  malloc_trim(0);
  // `all` stays alive to the end of main, so the chats counted in this heap difference are still
  // held when heapAfter is read.
  const size_t heapBefore = heapInUse();
  OpenStores stores;
  stores.open(dir, cipher);
  const auto all = stores.history.fetchAll();
  const size_t heapAfter = heapInUse();

  // Handing a 100 KB chat to the store: the time until control is back.
  quorix::bench::SyntheticChats generator(11);
  // Assistant messages are appended until their text reaches 100 KiB; each has exactly one content
  // piece, so front() counts all of it.
  auto big = std::make_shared<quorix::chat::ChatHistory>(quorix::chat::ChatHistory::empty());
  size_t bigBytes = 0;
  while (bigBytes < 100 * 1024) {
    big->items.edit().push_back(generator.message(quorix::chat::ChatRole::assist));
    bigBytes += big->items->back().content.front().raw.size();
  }
  std::vector<double> putTimes;
  // Only the return of put is timed, not the write; a flush after every 20th put (i = 19, 39, …)
  // bounds the writes still pending.
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    Task<void> written = stores.history.put(big);
    putTimes.push_back(millisSince(start));
    if (i % 20 == 19) runUntil(stores.history.box().flush(), kLong);
  }
  // Every put is on disk before the small-write test starts.
  runUntil(stores.history.box().flush(), kLong);

  // Sustained small writes, each a setting-sized value, until all are on disk.
  constexpr int kSmallWrites = 50000;
  auto start = Clock::now();
  // 500 distinct keys, each overwritten 100 times; the timer runs through the final flush, so the
  // rate counts writes that reached disk.
  for (int i = 0; i < kSmallWrites; ++i) {
    Task<void> written = stores.setting.box().put("key" + std::to_string(i % 500), int64_t{i});
  }
  runUntil(stores.setting.box().flush(), kLong);
  const double smallMs = millisSince(start);
  stores.close();

  std::printf("\n| Figure | Value |\n|---|---|\n");
  std::printf("| Chats loaded | %zu of %d messages |\n", loaded, messages);
  std::printf("| Plain SQLite SELECT of the history rows (median of 7) | %.1f ms |\n", selectMs);
  std::printf("| Open the four boxes + fetchAll (median of 7) | %.1f ms |\n", loadMs);
  // A ratio of 2.5, for example, means the load took two and a half times as long as the plain
  // SELECT.
  std::printf("| Ratio open+fetchAll / plain SELECT, medians | %.2f (goal <= 3) |\n",
              loadMs / selectMs);
  std::printf("| Ratio open+fetchAll / plain SELECT, best of 7 each | %.2f (%.1f / %.1f ms) |\n",
              bestLoadMs / bestSelectMs, bestLoadMs, bestSelectMs);
  std::printf(
      "| CPU time, all threads: open+fetchAll / plain SELECT (medians) | %.1f / %.1f ms |\n",
      median(loadCpu), median(selectCpu));
  std::printf("| CPU time, one thread: read rows / decrypt / decode | %.1f / %.1f / %.1f ms |\n",
              readMs, decryptMs, decodeMs);
  std::printf("| Load average while measuring (1 min, %u cores) | %.2f |\n",
              std::thread::hardware_concurrency(), loadAverage());
  std::printf("| Heap held after fetchAll | %.1f MB |\n", (heapAfter - heapBefore) / 1e6);
  std::printf("| Ratio heap / message text | %.2f (goal <= 2.5) |\n",
              double(heapAfter - heapBefore) / textBytes);
  std::printf(
      "| put of a %.0f KB chat, time to return (median / max of 200) | %.3f / %.3f ms "
      "(goal < 1) |\n",
      bigBytes / 1024.0, median(putTimes), *std::max_element(putTimes.begin(), putTimes.end()));
  // Writes per second, e.g. 50,000 writes in 5,000 ms give 10,000 per second.
  std::printf("| Sustained small writes until on disk | %.0f per second (goal >= 5000) |\n",
              kSmallWrites / (smallMs / 1000));
  fs::remove_all(dir);
  // Exits with 1 when the final load found no chats.
  return all.empty() ? 1 : 0;
}
