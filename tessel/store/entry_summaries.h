#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "tessel/store/stored_entries.h"
#include "tessel/store/value.h"

namespace tessel::store {

// How a box keeps its large entries out of memory: beside each row it stores a small summary,
// written in the same transaction, and when it opens it reads only the summaries. What the
// rest of an entry holds is read through StoredEntries when it is asked for.
class EntrySummaries {
 public:
  virtual ~EntrySummaries() = default;
  // What to store beside `value`; none for an entry that is small and kept whole.
  virtual std::optional<Value> summarize(const Value& value) const = 0;
  // The value held in memory for an entry known by its summary.
  virtual Value expand(std::string_view key, const Value& summary,
                       std::shared_ptr<const StoredEntries> stored) const = 0;
};

}  // namespace tessel::store
