/*
 * Checks entry times, the per-key record of when a box's entries last changed, and the merge that
 * compares two such records. After stampEntries, each later put and remove writes a time under an
 * internal key. planEntryMerge compares local and incoming times key by key, and applyEntryMerge
 * applies the resulting plan. The later change wins, a tie keeps the local side, and the stored
 * time becomes the greater of the two.
 */
#include "tessel/store/entry_times.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/store/box_x.h"
#include "tessel/utils/iso_time.h"

namespace tessel::store {
namespace {

using testing::TempDir;

class EntryTimesTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Each test gets a fresh box in its own temporary directory, opened with the shared test cipher.
  std::shared_ptr<Box> box =
      runUntil(Box::open("t_enc", dir.path().string(), tessel::testing::testCipher()));
};

TEST_F(EntryTimesTest, AStampingBoxTimesEachChangeButNotItsInternalKeys) {
  spawn(box->put("before", Value(1)));
  // Only changes after stampEntries get times, so "before" stays untimed.
  box->stampEntries();
  const int64_t start = nowMillis();
  spawn(box->put("kept", Value(2)));
  spawn(box->put("gone", Value(3)));
  spawn(box->remove("gone"));
  spawn(updateLastModified(*box));
  // The removed key keeps a time, so a removal can still win a later merge. The last-modified key
  // is internal and gets no time.
  const EntryTimes times = entryTimes(*box);
  EXPECT_FALSE(times.contains("before"));
  EXPECT_FALSE(times.contains(std::string(kLastModifiedKey)));
  ASSERT_TRUE(times.contains("kept") && times.contains("gone"));
  EXPECT_GE(times.at("kept"), start);
  EXPECT_GE(times.at("gone"), start);
}

// One key on both sides: the value (none when absent) and when it changed (0 for never).
struct Side {
  std::optional<int> value;
  int64_t time = 0;
};

// One merge case: the local and incoming sides, the value expected afterwards (none when the key
// should be absent) and whether the plan changes an existing local entry.
struct Case {
  const char* name;
  Side mine;
  Side theirs;
  std::optional<int> expected;
  bool changesLocal;
};

class EntryMergeTest : public EntryTimesTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EntryMergeTest, TheLaterChangeOfTheKeyWins) {
  const Case& c = GetParam();
  EntryTimes mine, theirs;
  // The local value is stored under "k", and the local times are stored in the box under the
  // internal entry-times key.
  if (c.mine.value) spawn(box->put("k", Value(*c.mine.value)));
  if (c.mine.time) mine["k"] = c.mine.time;
  spawn(box->put(std::string(kEntryTimesKey), toValue(mine)));
  Map entries;
  if (c.theirs.value) entries.emplace_back("k", Value(*c.theirs.value));
  if (c.theirs.time) theirs["k"] = c.theirs.time;

  // The filter accepts every key. changesLocalEntries is true only when an existing local entry is
  // replaced or removed; adding a new key leaves it false.
  const EntryMergePlan plan = planEntryMerge(*box, entries, theirs, [](auto) { return true; });
  EXPECT_EQ(plan.changesLocalEntries(), c.changesLocal);
  applyEntryMerge(*box, plan);
  const Value* merged = box->get("k");
  EXPECT_EQ(merged ? std::optional<int>(static_cast<int>(merged->as<int64_t>())) : std::nullopt,
            c.expected);
  // Whichever side wins, the stored time becomes the greater of the two; for "UntimedKeyIsAdded"
  // that is max(0, 0) = 0.
  EXPECT_EQ(entryTimes(*box)["k"], std::max(c.mine.time, c.theirs.time));
}

// In "MyLaterRemovalStays", the local side has no value but time 9, which beats the incoming 2 at
// time 5, so the key stays absent. Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryMergeTest,
    ::testing::Values(Case{"TheirsLaterReplaces", {1, 5}, {2, 9}, 2, true},
                      Case{"MineLaterStays", {1, 9}, {2, 5}, 1, false},
                      Case{"EqualTimesKeepMine", {1, 5}, {2, 5}, 1, false},
                      Case{"NewKeyIsAdded", {}, {2, 5}, 2, false},
                      Case{"UntimedKeyIsAdded", {}, {2, 0}, 2, false},
                      Case{"TheirLaterRemovalRemoves", {1, 5}, {{}, 9}, std::nullopt, true},
                      Case{"MyLaterRemovalStays", {{}, 9}, {2, 5}, std::nullopt, false},
                      Case{"MyLaterChangeOutlivesTheirRemoval", {1, 9}, {{}, 5}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::store
