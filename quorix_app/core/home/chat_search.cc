#include "quorix_app/core/home/chat_search.h"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "tessel/async/when_all.h"
#include "tessel/async/worker.h"
#include "tessel/store/box_scan.h"
#include "tessel/utils/case_insensitive_finder.h"

namespace quorix::home {
namespace {

using tessel::store::BoxScan;

// What the workers of one search share, and the queue their finds wait in for the loop.
class SearchRun : public std::enable_shared_from_this<SearchRun> {
 public:
  SearchRun(std::vector<store::ChatRef> chats, const std::string& query, OnFound onFound)
      : chats_(std::move(chats)),
        finder_(query),
        acrossMessages_(query.find('\n') != std::string::npos),
        onFound_(std::move(onFound)),
        context_(g_main_context_ref_thread_default()) {}
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;
  ~SearchRun() { g_main_context_unref(context_); }

  // On one worker, before the others start: opens the file and learns where each chat stands.
  void begin(const std::string& path, const std::string& boxName,
             std::shared_ptr<const tessel::store::BoxCipher> cipher) {
    scan_.emplace(path, boxName, std::move(cipher));
    orders_.reserve(chats_.size());
    for (size_t order = 0; order < chats_.size(); ++order)
      orders_.emplace(chats_[order]->id, order);
  }

  // Beside the scan, so that the first message found need not wait for the names.
  void findNames() {
    std::vector<ChatFound> byName;
    for (size_t order = 0; order < chats_.size() && !closed_; ++order) {
      const chat::ChatHistory& chat = *chats_[order];
      if (chat.name && finder_.foundIn(*chat.name))
        byName.push_back({chats_[order], order, true, {}});
    }
    if (!byName.empty()) add(std::move(byName));
  }

  void scanRanges() {
    BoxScan::Reader reader(*scan_);
    std::vector<ChatFound> found;
    const auto onEntry = [&](std::string_view key, std::string_view value) {
      const auto order = orders_.find(key);
      // Internal entries and chats no longer listed.
      if (order == orders_.end()) return;
      std::vector<SearchHit> hits;
      try {
        hits = hitsInStoredChat(value, finder_, acrossMessages_);
      } catch (const tessel::Error&) {
        return;  // The store tells of a row that does not read.
      }
      if (!hits.empty())
        found.push_back({chats_[order->second], order->second, false, std::move(hits)});
    };
    while (!closed_ && reader.readRange(onEntry)) add(std::exchange(found, {}));
  }

  // On the loop: hands over what the workers found so far.
  void deliver() {
    std::vector<ChatFound> found;
    {
      const std::scoped_lock lock(mutex_);
      found = std::exchange(pending_, {});
      posted_ = false;
    }
    if (closed_) return;
    const double progress = scan_->rangeCount() == 0 ? 1.0
                                                     : static_cast<double>(scan_->rangesDone()) /
                                                           static_cast<double>(scan_->rangeCount());
    onFound_(std::move(found), progress);
  }

  // On the loop, when nobody waits any more: the workers stop after their range and nothing
  // more is delivered.
  void close() { closed_ = true; }

 private:
  void add(std::vector<ChatFound> found) {
    const std::scoped_lock lock(mutex_);
    for (ChatFound& each : found) pending_.push_back(std::move(each));
    if (posted_) return;
    posted_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer run) -> gboolean {
          (*static_cast<std::shared_ptr<SearchRun>*>(run))->deliver();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<SearchRun>(shared_from_this()),
        [](gpointer run) { delete static_cast<std::shared_ptr<SearchRun>*>(run); });
    g_source_attach(source, context_);
    g_source_unref(source);
  }

  // Held for the ids the orders point into.
  const std::vector<store::ChatRef> chats_;
  const tessel::CaseInsensitiveFinder finder_;
  const bool acrossMessages_;
  const OnFound onFound_;
  GMainContext* const context_;
  // Set by begin() before any other worker starts.
  std::optional<BoxScan> scan_;
  std::unordered_map<std::string_view, size_t> orders_;
  std::mutex mutex_;
  std::vector<ChatFound> pending_;
  bool posted_ = false;
  std::atomic<bool> closed_ = false;
};

tessel::Task<void> scanOnWorker(std::shared_ptr<SearchRun> run) {
  co_await tessel::onWorker([run] { run->scanRanges(); });
}

tessel::Task<void> findNamesOnWorker(std::shared_ptr<SearchRun> run) {
  co_await tessel::onWorker([run] { run->findNames(); });
}

class CloseOnExit {
 public:
  explicit CloseOnExit(std::shared_ptr<SearchRun> run) : run_(std::move(run)) {}
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;
  ~CloseOnExit() { run_->close(); }

 private:
  std::shared_ptr<SearchRun> run_;
};

}  // namespace

SearchScope searchScope(const ChatMap& chats, tessel::store::Box& history) {
  SearchScope scope{{}, history.path(), history.name(), history.cipher(), history.flush()};
  scope.chats.reserve(chats.size());
  for (const auto& [id, chat] : chats.entries()) scope.chats.push_back(chat);
  return scope;
}

tessel::Task<void> searchChats(SearchScope scope, std::string query, OnFound onFound) {
  if (query.empty()) co_return;
  try {
    co_await std::move(scope.written);
  } catch (const tessel::Error&) {
    // A write that failed is told where it was made; the search reads what the file holds.
  }
  auto run = std::make_shared<SearchRun>(std::move(scope.chats), query, std::move(onFound));
  const CloseOnExit closeOnExit(run);
  co_await tessel::onWorker([run, path = std::move(scope.boxPath), name = std::move(scope.boxName),
                             cipher = std::move(scope.cipher)] { run->begin(path, name, cipher); });
  std::vector<tessel::Task<void>> workers;
  workers.push_back(findNamesOnWorker(run));
  for (guint worker = 0; worker < g_get_num_processors(); ++worker) {
    workers.push_back(scanOnWorker(run));
  }
  co_await tessel::whenAll(std::move(workers));
  run->deliver();
}

}  // namespace quorix::home
