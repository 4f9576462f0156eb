#include "tessel/store/box_x.h"

#include "tessel/log/print.h"
#include "tessel/utils/iso_time.h"

namespace tessel::store {

Task<void> updateLastModified(Box& box) {
  return box.put(std::string(kLastModifiedKey), Value(nowMillis()));
}

int64_t lastModified(const Box& box) {
  // Stamping a never-written box with the current time here would make a fresh install
  // look newer than every backup and replace them with its empty state.
  if (const Value* stamp = box.get(kLastModifiedKey)) {
    if (const auto* millis = stamp->tryAs<int64_t>()) return *millis;
  }
  return 0;
}

Map toJson(const Box& box, bool includeInternal) {
  Map map;
  for (const auto& [key, value] : box.entries()) {
    if (!includeInternal && key.starts_with(kInternalKeyPrefix)) continue;
    map.emplace_back(key, value);
  }
  return map;
}

}  // namespace tessel::store
