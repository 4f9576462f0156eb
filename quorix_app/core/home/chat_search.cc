#include "quorix_app/core/home/chat_search.h"

#include <glib.h>

#include <algorithm>
#include <atomic>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/data/model/chat/packed_items.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "tessel/async/when_all.h"
#include "tessel/async/worker.h"
#include "tessel/utils/case_insensitive_finder.h"

namespace quorix::home {
namespace {

using Searched = ChatSnapshot::Searched;

// Workers take the chats a slice at a time, so a slice of long chats does not leave one
// core idle while the other works through it.
constexpr size_t sliceSize = 128;

// What the workers of one search share. Each slice's matches are written only by the worker
// that took the slice.
struct SearchRun {
  SearchRun(std::vector<Searched> chats, std::string query)
      : chats(std::move(chats)),
        query(std::move(query)),
        foundBySlice((this->chats.size() + sliceSize - 1) / sliceSize) {}

  const std::vector<Searched> chats;
  const std::string query;
  std::vector<std::vector<size_t>> foundBySlice;
  std::atomic<size_t> nextSlice = 0;
  // Set when nobody waits for the result any more: the workers stop at their next slice.
  std::atomic<bool> abandoned = false;
};

std::string messagesText(const chat::ChatItems& items) {
  std::string text;
  for (const chat::ChatHistoryItem& item : items) {
    if (&item != &items.front()) text += '\n';
    text += chat::toMarkdown(item);
  }
  return text;
}

// A match without a line break lies inside one piece, since line breaks join the pieces:
// only a query with one needs the joined text. Packed messages are unpacked into `buffer`
// and read where they lie there.
bool messagesContain(const chat::SharedItems::Pin& pin, const tessel::CaseInsensitiveFinder& finder,
                     bool queryHasLineBreak, std::string& buffer) {
  if (queryHasLineBreak) {
    return finder.foundIn(pin.items
                              ? messagesText(*pin.items)
                              : messagesText(chat::decodeItems(pin.packed->encodedIn(buffer))));
  }
  return chat::anyPiece(pin, buffer, [&](const chat::PieceView& piece) {
    // A text piece is its own Markdown.
    return piece.type == chat::ChatContentType::text
               ? finder.foundIn(piece.raw)
               : finder.foundIn(chat::toMarkdown(piece.type, piece.raw, piece.itemId));
  });
}

void searchSlices(SearchRun& run) {
  const tessel::CaseInsensitiveFinder finder(run.query);
  const bool queryHasLineBreak = run.query.find('\n') != std::string::npos;
  std::string buffer;
  for (size_t slice = run.nextSlice++; slice < run.foundBySlice.size() && !run.abandoned;
       slice = run.nextSlice++) {
    const size_t end = std::min(run.chats.size(), (slice + 1) * sliceSize);
    for (size_t index = slice * sliceSize; index < end; ++index) {
      const Searched& chat = run.chats[index];
      if ((chat.name && finder.foundIn(*chat.name)) ||
          messagesContain(chat.items, finder, queryHasLineBreak, buffer)) {
        run.foundBySlice[slice].push_back(index);
      }
    }
  }
}

tessel::Task<void> searchOnWorker(std::shared_ptr<SearchRun> run) {
  co_await tessel::onWorker([run] { searchSlices(*run); });
}

class AbandonOnExit {
 public:
  explicit AbandonOnExit(std::shared_ptr<SearchRun> run) : run_(std::move(run)) {}
  AbandonOnExit(const AbandonOnExit&) = delete;
  AbandonOnExit& operator=(const AbandonOnExit&) = delete;
  ~AbandonOnExit() { run_->abandoned = true; }

 private:
  std::shared_ptr<SearchRun> run_;
};

}  // namespace

ChatSnapshot snapshotChats(const ChatMap& chats) {
  ChatSnapshot snapshot;
  snapshot.chats.reserve(chats.size());
  snapshot.searched.reserve(chats.size());
  for (const auto& [id, chat] : chats.entries()) {
    snapshot.chats.push_back(chat);
    snapshot.searched.push_back({chat->name, chat->items.pinAsIs()});
  }
  return snapshot;
}

tessel::Task<std::vector<store::ChatRef>> searchChats(ChatSnapshot snapshot, std::string query) {
  std::vector<store::ChatRef> found;
  if (query.empty()) co_return found;
  auto run = std::make_shared<SearchRun>(std::move(snapshot.searched), std::move(query));
  const AbandonOnExit abandonOnExit(run);
  std::vector<tessel::Task<void>> workers;
  for (guint worker = 0; worker < g_get_num_processors(); ++worker) {
    workers.push_back(searchOnWorker(run));
  }
  co_await tessel::whenAll(std::move(workers));
  for (const std::vector<size_t>& slice : run->foundBySlice) {
    for (const size_t index : slice) found.push_back(snapshot.chats[index]);
  }
  co_return found;
}

}  // namespace quorix::home
