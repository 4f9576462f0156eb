/*
 * Checks planChatMerge, which compares local chats with another side's chats and tombstones. It
 * returns a plan of chats to write, remove and mark agreed, along with joined tombstones and a
 * conflict count. The parameterised test puts at most one chat "x" on each side, applies the plan
 * through applied() and compares the history that results. Each chat's name encodes its id and
 * change time, so the result shows whose copy won.
 */
#include "quorix_app/core/backup/chat_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorix::backup {
namespace {

using chat::ChatHistory;

// Small times, as if the clock had just started: no tombstone is old enough to be pruned.
constexpr int64_t now = 100;

// One chat on a side: the change it carries, and on the local side the change it last agreed.
struct Version {
  // The time of the change this side's chat carries.
  int64_t changedAt;
  // The change both sides last agreed on; 0 means never agreed.
  int64_t syncedAt = 0;
};

ChatHistory chatOf(const std::string& id, Version version) {
  ChatHistory chat{id};
  // For example id "x" changed at 5 is named "x@5".
  chat.name = id + "@" + std::to_string(version.changedAt);
  chat.changedAt = version.changedAt;
  chat.syncedAt = version.syncedAt;
  return chat;
}

// A loser kept as a copy is renamed this way, e.g. "copy of x@7".
std::string loserName(const ChatHistory& loser) { return "copy of " + loser.name.value_or(""); }

// The local history after the plan is applied: each chat as name and agreed change.
std::vector<std::string> applied(const store::ChatList& local, const ChatMergePlan& plan) {
  // A chat the plan neither removes nor rewrites keeps its own syncedAt, or takes its changedAt
  // when marked agreed. Each written chat is listed with its own syncedAt. Sorting makes the
  // comparison independent of plan order. Example: local x changed at 5, synced at 0 and marked
  // agreed gives "x=x@5/5".
  std::vector<std::string> result;
  const auto describe = [](const ChatHistory& chat, int64_t syncedAt) {
    return chat.id + "=" + chat.name.value_or("") + "/" + std::to_string(syncedAt);
  };
  for (const auto& [id, chat] : local) {
    const bool removed = std::ranges::find(plan.toRemove, id) != plan.toRemove.end();
    const bool written = std::ranges::any_of(
        plan.toWrite, [&](const store::ChatRef& other) { return other->id == id; });
    const bool agreed = std::ranges::find(plan.toMarkAgreed, chat) != plan.toMarkAgreed.end();
    if (!removed && !written)
      result.push_back(describe(*chat, agreed ? chat->changedAt : chat->syncedAt));
  }
  for (const store::ChatRef& chat : plan.toWrite) result.push_back(describe(*chat, chat->syncedAt));
  std::ranges::sort(result);
  return result;
}

struct Case {
  const char* name;
  MergeMode mode;
  std::optional<Version> mine;
  std::optional<Version> theirs;
  int64_t deletedAt;  // 0: no tombstone
  std::vector<std::string> expected;
  size_t conflicts = 0;
};

class ChatMergeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChatMergeTest, ThePlanLeavesTheExpectedHistory) {
  const Case& c = GetParam();
  store::ChatList local;
  if (c.mine) local.emplace_back("x", std::make_shared<ChatHistory>(chatOf("x", *c.mine)));
  std::vector<ChatHistory> other;
  if (c.theirs) other.push_back(chatOf("x", *c.theirs));
  store::Tombstones theirTombstones;
  // Their side deleted x at deletedAt; the local side has no tombstones, the empty second argument
  // below.
  if (c.deletedAt) theirTombstones["x"] = c.deletedAt;
  const ChatMergePlan plan =
      planChatMerge(local, {}, other, theirTombstones, c.mode, now, loserName);
  EXPECT_EQ(applied(local, plan), c.expected);
  EXPECT_EQ(plan.conflicts, c.conflicts);
}

const auto sync = MergeMode::sync;
const auto restore = MergeMode::restore;

// In "BothChangedKeepsTheLoserAsACopy", mine changed at 7 after the agreed 5 and theirs at 9. The
// later change wins as x@9/9, and mine survives as id "x~7", "copy of x@7", agreed at 7, with one
// conflict. In restore mode the winner keeps the old agreed time, as in x@9/5, and no copy is
// made. A loser changed before a deletion, as 5 before 6, gets no copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatMergeTest,
    ::testing::Values(
        Case{"OnlyTheirsIsAdded", sync, {}, Version{5}, 0, {"x=x@5/5"}},
        Case{"OnlyMineStaysAndIsAgreed", sync, Version{5}, {}, 0, {"x=x@5/5"}},
        Case{"UnstampedChatsOfOldBackupsStay", sync, Version{0}, Version{0}, 0, {"x=x@0/0"}},
        Case{"TheirLaterChangeWins", sync, Version{5, 5}, Version{9}, 0, {"x=x@9/9"}},
        Case{"MyLaterChangeStays", sync, Version{9, 5}, Version{5}, 0, {"x=x@9/9"}},
        // The server still holds what this side had before a failed upload.
        Case{"AnOlderServerCopyLosesToAnAgreedLocalOne",
             sync,
             Version{9, 9},
             Version{5},
             0,
             {"x=x@9/9"}},
        Case{"BothChangedKeepsTheLoserAsACopy",
             sync,
             Version{7, 5},
             Version{9},
             0,
             {"x=x@9/9", "x~7=copy of x@7/7"},
             1},
        Case{"BothChangedMineLaterKeepsTheirsAsACopy",
             sync,
             Version{9, 5},
             Version{7},
             0,
             {"x=x@9/9", "x~7=copy of x@7/7"},
             1},
        Case{"ADeletionLaterThanBothChangesDeletes", sync, Version{5, 5}, Version{5}, 6, {}},
        Case{"ADeletionDeletesALocalOnlyChat", sync, Version{5, 5}, {}, 6, {}},
        Case{"AChangeAfterTheDeletionSurvivesIt", sync, Version{8, 5}, {}, 6, {"x=x@8/8"}},
        Case{"TheirChangeAfterTheDeletionComesBack", sync, {}, Version{8}, 6, {"x=x@8/8"}},
        Case{"ALoserOlderThanTheDeletionGetsNoCopy",
             sync,
             Version{5, 4},
             Version{9},
             6,
             {"x=x@9/9"}},
        Case{"ARestoreTakesTheLaterChangeWithoutACopy",
             restore,
             Version{7, 5},
             Version{9},
             0,
             {"x=x@9/5"}},
        Case{"ARestoreKeepsALaterLocalChange", restore, Version{9, 5}, Version{7}, 0, {"x=x@9/5"}},
        Case{"ARestoreAddsWhatWasNeverAgreed", restore, {}, Version{7}, 0, {"x=x@7/0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChatMerge, TombstonesJoinAndOldOnesArePruned) {
  // Their tombstones join the local ones: a takes the later 20, c is added, and b at 9 is pruned
  // because its age, tombstoneAgeMillis + 1, exceeds the limit.
  const int64_t later = tombstoneAgeMillis + 10;
  const ChatMergePlan plan = planChatMerge({}, {{"a", 5}, {"b", 9}}, {}, {{"a", 20}, {"c", 30}},
                                           MergeMode::sync, later, loserName);
  EXPECT_EQ(plan.tombstones, (store::Tombstones{{"a", 20}, {"c", 30}}));
}

TEST(ChatMerge, AChatAnAnswerStreamsIntoStaysUntilALaterMerge) {
  const store::ChatList local{{"x", std::make_shared<ChatHistory>(chatOf("x", {7, 5}))},
                              {"y", std::make_shared<ChatHistory>(chatOf("y", {5, 5}))}};
  const ChatMergePlan plan = planChatMerge(local, {}, {chatOf("x", {9})}, {{"y", 6}},
                                           MergeMode::sync, now, loserName, {"x", "y"});
  EXPECT_TRUE(plan.empty());
  EXPECT_EQ(plan.conflicts, 0u);
}

TEST(ChatMerge, ADocumentWithAnIdTwiceContributesTheFirst) {
  // Both copies share id "x"; only the first, changed at 5, is written, even though the second is
  // later.
  const ChatMergePlan plan = planChatMerge({}, {}, {chatOf("x", {5}), chatOf("x", {9})}, {},
                                           MergeMode::sync, now, loserName);
  ASSERT_EQ(plan.toWrite.size(), 1u);
  EXPECT_EQ(plan.toWrite[0]->changedAt, 5);
}

}  // namespace
}  // namespace quorix::backup
