#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/data/store/history_store.h"

namespace quorix::backup {

// How another copy of the history meets the local one.
enum class MergeMode {
  // The server's copy: a chat changed on both sides since they last agreed is kept twice.
  sync,
  // A backup file: for each chat the later change wins.
  restore,
};

// What merging another copy of the history into the local one does to the local history.
struct ChatMergePlan {
  // Chats to store as they are: the other copy's and conflict copies.
  std::vector<store::ChatRef> toWrite;
  // Local chats that stay, now agreed with the server at their present change time.
  std::vector<store::ChatRef> toMarkAgreed;
  std::vector<std::string> toRemove;
  // Both sides' tombstones, without those older than the kept age.
  store::Tombstones tombstones;
  size_t added = 0;
  size_t replaced = 0;
  size_t conflicts = 0;

  // Whether a local chat is replaced or deleted: what a safety copy keeps first.
  bool changesLocalChats() const { return replaced + toRemove.size() + conflicts > 0; }
  // Whether the local history changes at all.
  bool empty() const { return toWrite.empty() && toRemove.empty() && toMarkAgreed.empty(); }
};

// Tombstones older than this are dropped: a copy that has not synced for so long may bring
// such a chat back.
inline constexpr int64_t tombstoneAgeMillis = int64_t{180} * 24 * 60 * 60 * 1000;

// Names the copy of a chat that lost a conflict, after its name and when it changed.
using ConflictNamer = std::function<std::string(const chat::ChatHistory& loser)>;

// The union of the local and the other chats by id, the later change winning per chat unless
// a tombstone is later still. In sync mode a chat both sides changed since they last agreed
// keeps the loser too, as a copy under an id of its own, and every kept chat is marked agreed.
// The `busy` chats, which an answer streams into, stay as they are until a later merge.
ChatMergePlan planChatMerge(const store::ChatList& local, const store::Tombstones& localTombstones,
                            const std::vector<chat::ChatHistory>& other,
                            const store::Tombstones& otherTombstones, MergeMode mode,
                            int64_t nowMillis, const ConflictNamer& conflictName,
                            const std::set<std::string>& busy = {});

}  // namespace quorix::backup
