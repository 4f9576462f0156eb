#pragma once

#include <cstdint>
#include <string_view>

#include "tessel/async/task.h"
#include "tessel/store/box.h"

namespace tessel::store {

// The box stamp that backup and sync compare; keys with this prefix belong to the store.
inline constexpr std::string_view kInternalKeyPrefix = "_sbi_";
inline constexpr std::string_view kLastModifiedKey = "_sbi_lastModified";

// Stamps the box with the current time.
Task<void> updateLastModified(Box& box);
// The box's stamp; 0 for a box nobody ever wrote, which is older than any backup.
int64_t lastModified(const Box& box);
// The box's entries with text keys, in key order; internal keys only when asked for.
Map toJson(const Box& box, bool includeInternal = true);

}  // namespace tessel::store
