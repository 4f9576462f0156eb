#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/store/entry_times.h"
#include "tessel/store/persistent_store.h"

namespace quorix::store {

using ChatRef = std::shared_ptr<chat::ChatHistory>;
// Chats by id, in display order.
using ChatList = std::vector<std::pair<std::string, ChatRef>>;
// When chats were deleted, by id, in milliseconds since the epoch: what tells a merge that a
// chat another copy still holds was deleted here, not never seen.
using Tombstones = tessel::store::EntryTimes;

// Every chat, in the box "history" under its id. Only what the chat list shows of each chat
// is read when the box opens; a chat's messages are read from its row when first needed.
class HistoryStore : public tessel::store::PersistentStore {
 public:
  HistoryStore() : PersistentStore("history") {}

  // All readable chats: those without messages first, then by the time of their last
  // message, newest first. A chat stored as a record is the box's own object.
  ChatList fetchAll() const;
  // Up to `count` chats after the first of the display order that contain one of the
  // keywords (any chat when there are none); every chat when `count` is below 1.
  std::vector<ChatRef> take(int64_t count, const std::vector<std::string>& keywords) const;
  // A chat that changed now: stamps its change time, writes it and stamps the box at once; the
  // task completes when the chat is on disk, and from then on its messages may be let go
  // (SharedItems::release). A chat whose messages did not read is not written.
  tessel::Task<void> put(ChatRef chat) const;
  // Deletes a chat and leaves its tombstone, stamping the box.
  tessel::Task<void> remove(const std::string& id) const;

  // What a merge found, written as it is: the chat keeps its change time.
  tessel::Task<void> putMerged(ChatRef chat) const;
  // A chat that a merge found deleted: its tombstone is among the merge's.
  tessel::Task<void> removeMerged(const std::string& id) const;

  Tombstones tombstones() const;
  void putTombstones(const Tombstones& tombstones) const;

  // Reads every stored chat once on a worker, after the list shows: chats whose rows do not
  // read are logged and left out of the box from now on (their rows stay); completes with
  // their ids.
  tessel::Task<std::vector<std::string>> checkStored() const;

 protected:
  std::shared_ptr<const tessel::store::EntrySummaries> entrySummaries() const override;
};

}  // namespace quorix::store
