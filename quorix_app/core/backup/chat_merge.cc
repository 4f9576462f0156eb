/*
 * Plans how another copy of the chat history merges into the local one, touching no store.
 * planChatMerge first unites both sides' tombstones, then hands each of the other copy's chats to
 * a Planner as only theirs or held on both sides, and finally each local chat the other copy
 * lacks. The Planner fills the shared ChatMergePlan with chats to write, to mark agreed and to
 * remove, and counts additions, replacements and conflicts. Each decision reads deletion times
 * from the united tombstones, so a deletion made on either side applies.
 */
#include "quorix_app/core/backup/chat_merge.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace quorix::backup {
namespace {

using chat::ChatHistory;

// When the chat was deleted; none when it never was.
std::optional<int64_t> timeIn(const store::Tombstones& tombstones, const std::string& id) {
  const auto found = tombstones.find(id);
  if (found == tombstones.end()) return std::nullopt;
  return found->second;
}

// Whether a change made at `changedAt` is older than the deletion, if any.
bool deletedAfter(int64_t changedAt, std::optional<int64_t> deletedAt) {
  // A change in the same millisecond as the deletion counts as deleted: changedAt 500 with
  // deletedAt 500 gives true.
  return deletedAt && changedAt <= *deletedAt;
}

store::Tombstones unionOf(const store::Tombstones& mine, const store::Tombstones& theirs,
                          int64_t nowMillis) {
  store::Tombstones all = mine;
  // An id that only theirs holds is first given 0, so its own time survives the max; for an id on
  // both sides the later deletion stays.
  for (const auto& [id, time] : theirs) all[id] = std::max(all[id], time);
  // Runs after the union, so an old tombstone from either side is dropped rather than carried back
  // in.
  std::erase_if(all,
                [&](const auto& entry) { return entry.second < nowMillis - tombstoneAgeMillis; });
  return all;
}

// Builds the plan one chat id at a time.
class Planner {
 public:
  Planner(ChatMergePlan& plan, MergeMode mode, const ConflictNamer& conflictName)
      : plan_(plan), mode_(mode), conflictName_(conflictName) {}

  void onlyTheirs(const ChatHistory& theirs, std::optional<int64_t> deletedAt) {
    if (deletedAfter(theirs.changedAt, deletedAt)) return;
    // In a restore the chat gets syncedAt 0, which differs from its changedAt, so it does not
    // count as agreed with the server.
    take(theirs, mode_ == MergeMode::sync ? theirs.changedAt : 0);
    ++plan_.added;
  }

  void onlyMine(const store::ChatRef& mine, std::optional<int64_t> deletedAt) {
    if (deletedAfter(mine->changedAt, deletedAt)) {
      plan_.toRemove.push_back(mine->id);
    } else {
      markAgreed(mine);
    }
  }

  void both(const store::ChatRef& mine, const ChatHistory& theirs,
            std::optional<int64_t> deletedAt) {
    // The later of the two changes decides: mine at 300, theirs at 400 and a deletion at 350 keep
    // the chat.
    if (deletedAfter(std::max(mine->changedAt, theirs.changedAt), deletedAt)) {
      plan_.toRemove.push_back(mine->id);
      return;
    }
    if (mine->changedAt == theirs.changedAt) {
      markAgreed(mine);
      return;
    }
    const bool theirsWins = theirs.changedAt > mine->changedAt;
    const ChatHistory& loser = theirsWins ? *mine : theirs;
    // Both sides moved since they last agreed: syncedAt 100, mine changed at 150, theirs at 200,
    // so theirs wins and mine is kept as a copy.
    if (mode_ == MergeMode::sync && mine->changedAt != mine->syncedAt &&
        theirs.changedAt != mine->syncedAt && !deletedAfter(loser.changedAt, deletedAt)) {
      keepConflictCopy(loser);
    }
    if (theirsWins) {
      // In a restore the local syncedAt stays, so the replacement still differs from what the
      // server last agreed on.
      take(theirs, mode_ == MergeMode::sync ? theirs.changedAt : mine->syncedAt);
      ++plan_.replaced;
    } else {
      markAgreed(mine);
    }
  }

 private:
  void take(const ChatHistory& chat, int64_t syncedAt) {
    auto taken = std::make_shared<ChatHistory>(chat.frozen());
    taken->syncedAt = syncedAt;
    plan_.toWrite.push_back(std::move(taken));
  }

  // A local chat that stays as it is: in a sync, this is now the version both sides hold.
  void markAgreed(const store::ChatRef& mine) {
    if (mode_ != MergeMode::sync || mine->syncedAt == mine->changedAt) return;
    plan_.toMarkAgreed.push_back(mine);
  }

  // Named by the chat's id and change time, so that two machines that meet the same conflict
  // make the same copy.
  void keepConflictCopy(const ChatHistory& loser) {
    auto copy = std::make_shared<ChatHistory>(loser.frozen());
    // The chat "abc" that changed at 150 gets the id "abc~150".
    copy->id = loser.id + "~" + std::to_string(loser.changedAt);
    copy->name = conflictName_(loser);
    copy->syncedAt = mode_ == MergeMode::sync ? loser.changedAt : 0;
    plan_.toWrite.push_back(std::move(copy));
    ++plan_.conflicts;
  }

  ChatMergePlan& plan_;
  MergeMode mode_;
  const ConflictNamer& conflictName_;
};

}  // namespace

ChatMergePlan planChatMerge(const store::ChatList& local, const store::Tombstones& localTombstones,
                            const std::vector<ChatHistory>& other,
                            const store::Tombstones& otherTombstones, MergeMode mode,
                            int64_t nowMillis, const ConflictNamer& conflictName,
                            const std::set<std::string>& busy) {
  ChatMergePlan plan;
  plan.tombstones = unionOf(localTombstones, otherTombstones, nowMillis);
  Planner planner(plan, mode, conflictName);
  // Views into local's keys and into the other chats' ids; both containers must outlive this call.
  std::unordered_map<std::string_view, const store::ChatRef*> mine;
  mine.reserve(local.size());
  for (const auto& [id, chat] : local) mine.emplace(id, &chat);
  std::unordered_set<std::string_view> seen;
  seen.reserve(other.size());
  for (const ChatHistory& theirs : other) {
    // A document with one id twice contributes the first.
    if (!seen.insert(theirs.id).second || busy.contains(theirs.id)) continue;
    const std::optional<int64_t> deletedAt = timeIn(plan.tombstones, theirs.id);
    const auto found = mine.find(theirs.id);
    if (found == mine.end()) {
      planner.onlyTheirs(theirs, deletedAt);
    } else {
      planner.both(*found->second, theirs, deletedAt);
    }
  }
  // Local chats the other copy lacks are removed when a tombstone is at least as late as their
  // change; otherwise they stay.
  for (const auto& [id, chat] : local) {
    if (!seen.contains(id) && !busy.contains(id)) {
      planner.onlyMine(chat, timeIn(plan.tombstones, id));
    }
  }
  return plan;
}

}  // namespace quorix::backup
