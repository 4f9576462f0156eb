/*
 * Keeps chats in the history box. fetchAll lists them for display, put and putMerged write a chat
 * and stamp the box, and remove and removeMerged delete one. Deleted ids and their times are kept
 * under an internal key as tombstones for merges. Once a write reaches disk, the chat's items are
 * marked as stored at the row, with the edit count taken when the write began. ChatSummaries lets
 * the box open without reading messages.
 */
#include "quorix_app/data/store/history_store.h"

#include <algorithm>
#include <limits>

#include "quorix_app/data/model/chat/stored_items.h"
#include "quorix_app/data/store/chat_summaries.h"
#include "tessel/async/spawn.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_x.h"
#include "tessel/utils/iso_time.h"

namespace quorix::store {
namespace {

// Internal, so that no reader of the box takes it for a chat.
constexpr std::string_view tombstonesKey = "_sbi_deletedChats";

tessel::Task<void> alreadyDone() { co_return; }

// Once the write is on disk, its row holds the messages as they were written.
tessel::Task<void> keepWhereStored(tessel::Task<void> written, ChatRef chat, uint64_t edits,
                                   std::shared_ptr<const chat::StoredItems> where) {
  co_await std::move(written);
  chat->items.markStored(edits, std::move(where));
}

}  // namespace

using chat::ChatHistory;
using tessel::store::Value;

ChatList HistoryStore::fetchAll() const {
  ChatList chats;
  int errors = 0;
  for (const auto& [key, value] : box().entries()) {
    if (key.starts_with(tessel::store::kInternalKeyPrefix)) continue;
    if (auto record = value.recordAs<ChatHistory>()) {
      chats.emplace_back(key, std::move(record));
    } else if (value.is<tessel::store::Map>()) {
      try {
        chats.emplace_back(key, std::make_shared<ChatHistory>(ChatHistory::fromJson(value)));
      } catch (const tessel::Error&) {
        ++errors;
      }
    }
  }
  if (errors > 0) {
    tessel::Loggers::app().warning("Init history: " + std::to_string(errors) + " error(s)");
  }
  // Chats without messages sort as if their last message were newer than any other. Sorted
  // by position, so the entries themselves move only once.
  std::vector<std::pair<int64_t, size_t>> order;
  order.reserve(chats.size());
  for (size_t i = 0; i < chats.size(); ++i) {
    const ChatRef& chat = chats[i].second;
    const auto last = chat->items.lastCreatedAt();
    // With last times 5 and 9 and one empty chat, the keys are 5, 9 and max. Sorted descending,
    // the empty chat comes first, then 9, then 5; stable_sort keeps ties in box order.
    order.emplace_back(last ? last->micros : std::numeric_limits<int64_t>::max(), i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  ChatList sorted;
  sorted.reserve(chats.size());
  for (const auto& [time, index] : order) sorted.push_back(std::move(chats[index]));
  return sorted;
}

std::vector<ChatRef> HistoryStore::take(int64_t count,
                                        const std::vector<std::string>& keywords) const {
  const ChatList all = fetchAll();
  std::vector<ChatRef> taken;
  // A count of 0 or below returns every chat, unfiltered and including the first.
  if (count < 1) {
    for (const auto& entry : all) taken.push_back(entry.second);
    return taken;
  }
  // The loop starts at 1, so the first chat of the display order is never taken; it stops once
  // count chats have matched.
  for (size_t i = 1; i < all.size() && static_cast<int64_t>(taken.size()) < count; ++i) {
    const ChatRef& chat = all[i].second;
    if (keywords.empty() || chat->containsKeywords(keywords)) taken.push_back(chat);
  }
  return taken;
}

tessel::Task<void> HistoryStore::put(ChatRef chat) const {
  // Later than the chat's last change even when the clock went back since.
  chat->changedAt = std::max(tessel::nowMillis(), chat->changedAt + 1);
  return putMerged(std::move(chat));
}

tessel::Task<void> HistoryStore::remove(const std::string& id) const {
  Tombstones all = tombstones();
  all[id] = tessel::nowMillis();
  // The tombstone is written first and is not waited on; the returned task is the removal's.
  putTombstones(all);
  return removeMerged(id);
}

tessel::Task<void> HistoryStore::putMerged(ChatRef chat) const {
  if (chat->items.unreadable()) {
    // Written now it would replace the messages in its row with none.
    tessel::Loggers::app().warning("Chat " + chat->id + " not stored: its messages did not read");
    return alreadyDone();
  }
  const std::string id = chat->id;
  const uint64_t edits = chat->items.editCount();
  // Built from the items' size and last time as they are now, matching what this put writes.
  auto where = std::make_shared<const chat::StoredItems>(box().storedEntries(), id,
                                                         chat->items.size(),
                                                         chat->items.lastCreatedAt());
  tessel::Task<void> written = box().put(id, Value::record(chat));
  // The stamp's task is not returned, so callers wait only on the chat's write.
  tessel::Task<void> stamped = tessel::store::updateLastModified(box());
  return keepWhereStored(std::move(written), std::move(chat), edits, std::move(where));
}

tessel::Task<void> HistoryStore::removeMerged(const std::string& id) const {
  tessel::Task<void> deleted = box().remove(id);
  tessel::Task<void> stamped = tessel::store::updateLastModified(box());
  // Only the delete's task is returned, not the stamp's.
  return deleted;
}

Tombstones HistoryStore::tombstones() const {
  const Value* stored = box().get(tombstonesKey);
  // With no tombstones stored, the set is empty.
  return stored ? tessel::store::entryTimesFrom(*stored) : Tombstones{};
}

void HistoryStore::putTombstones(const Tombstones& tombstones) const {
  tessel::spawn(box().put(std::string(tombstonesKey), tessel::store::toValue(tombstones)));
}

tessel::Task<std::vector<std::string>> HistoryStore::checkStored() const {
  return box().checkStored();
}

std::shared_ptr<const tessel::store::EntrySummaries> HistoryStore::entrySummaries() const {
  return std::make_shared<const ChatSummaries>();
}

}  // namespace quorix::store
