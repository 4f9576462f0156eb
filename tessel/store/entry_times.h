#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessel/store/box.h"
#include "tessel/store/value.h"

namespace tessel::store {

// When each entry of a box last changed, in milliseconds since the epoch, kept in the box's
// internal entry kEntryTimesKey by a box that stamps its entries (Box::stampEntries). A key with
// a time and no entry was removed at that time; an entry without a time is older than any
// stamped change.
inline constexpr std::string_view kEntryTimesKey = "_sbi_entryTimes";
using EntryTimes = std::map<std::string, int64_t, std::less<>>;

EntryTimes entryTimes(const Box& box);
EntryTimes entryTimesFrom(const Value& value);
Value toValue(const EntryTimes& times);

// What merging another copy of a box into the local one does to the local box.
struct EntryMergePlan {
  std::vector<std::pair<std::string, Value>> toPut;
  std::vector<std::string> toRemove;
  // Both sides' times, the later of each key.
  EntryTimes times;
  size_t added = 0;

  // Whether a local entry is replaced or removed.
  bool changesLocalEntries() const { return toPut.size() > added || !toRemove.empty(); }
  // Whether no local entry changes at all.
  bool empty() const { return toPut.empty() && toRemove.empty(); }
};

// Merges another copy of a box, its `entries` and their `times`, into `box` entry by entry:
// for each key that `merges` accepts, the side that changed it later wins, its removal
// included; on equal times the local entry stays. Internal keys are never merged.
EntryMergePlan planEntryMerge(const Box& box, const Map& entries, const EntryTimes& times,
                              const std::function<bool(std::string_view key)>& merges);
void applyEntryMerge(Box& box, const EntryMergePlan& plan);

}  // namespace tessel::store
