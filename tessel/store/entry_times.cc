/*
 * Reads and writes the per-key change times kept in a box's internal entry, and merges another
 * copy of the box into it key by key. planEntryMerge only decides: it returns the values to put,
 * the keys to remove and the combined times. applyEntryMerge then starts those writes and rewrites
 * the times entry last.
 */
#include "tessel/store/entry_times.h"

#include <algorithm>
#include <set>

#include "tessel/async/spawn.h"
#include "tessel/store/box_x.h"

namespace tessel::store {

EntryTimes entryTimes(const Box& box) {
  const Value* stored = box.get(kEntryTimesKey);
  return stored ? entryTimesFrom(*stored) : EntryTimes{};
}

EntryTimes entryTimesFrom(const Value& value) {
  EntryTimes times;
  if (const auto* map = value.tryAs<Map>()) {
    for (const auto& [key, time] : *map) {
      // Entries whose time is not an integer are dropped, as is the whole value when it is not a
      // map.
      if (const auto* millis = time.tryAs<int64_t>()) times.emplace(key, *millis);
    }
  }
  return times;
}

Value toValue(const EntryTimes& times) {
  Map map;
  map.reserve(times.size());
  for (const auto& [key, time] : times) map.emplace_back(key, Value(time));
  return Value(std::move(map));
}

EntryMergePlan planEntryMerge(const Box& box, const Map& entries, const EntryTimes& times,
                              const std::function<bool(std::string_view key)>& merges) {
  const auto timeIn = [](const EntryTimes& in, const std::string& key) {
    const auto found = in.find(key);
    return found == in.end() ? int64_t{0} : found->second;
  };
  const EntryTimes local = entryTimes(box);
  std::map<std::string, const Value*, std::less<>> theirs;
  for (const auto& [key, value] : entries) theirs.emplace(key, &value);
  std::set<std::string, std::less<>> keys;
  for (const auto& [key, value] : theirs) keys.insert(key);
  for (const auto& [key, time] : times) keys.insert(key);

  EntryMergePlan plan;
  plan.times = local;
  for (const std::string& key : keys) {
    if (key.starts_with(kInternalKeyPrefix) || !merges(key)) continue;
    const int64_t localTime = timeIn(local, key), theirTime = timeIn(times, key);
    const Value* mine = box.get(key);
    const auto found = theirs.find(key);
    const Value* their = found == theirs.end() ? nullptr : found->second;
    // The local entry stays unless the other side changed the key later, or holds an entry
    // this side never had.
    if (theirTime < localTime || (theirTime == localTime && (mine || localTime > 0))) continue;
    plan.times[key] = theirTime;
    if (their && !(mine && *mine == *their)) {
      plan.toPut.emplace_back(key, *their);
      if (!mine) ++plan.added;
    } else if (!their && mine) {
      plan.toRemove.push_back(key);
    }
  }
  // A time of 0 only means no time was known, so it is not stored.
  std::erase_if(plan.times, [](const auto& entry) { return entry.second == 0; });
  return plan;
}

void applyEntryMerge(Box& box, const EntryMergePlan& plan) {
  for (const auto& [key, value] : plan.toPut) spawn(box.put(key, value));
  for (const std::string& key : plan.toRemove) spawn(box.remove(key));
  // The writes above stamped their keys with the present time; the merged times replace them.
  if (!plan.empty() || plan.times != entryTimes(box)) {
    spawn(box.put(std::string(kEntryTimesKey), toValue(plan.times)));
  }
}

}  // namespace tessel::store
