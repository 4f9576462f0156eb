/*
 * Keeps the throttle's bookkeeping: a replaceable clock held in a function-local static, and a map
 * from each throttle id to its last allowed start.
 */
#include "tessel/node/funcs.h"

#include "tessel/utils/iso_time.h"

namespace tessel {
namespace {

Funcs::Clock& clock() {
  static Funcs::Clock instance = nowMillis;
  return instance;
}

}  // namespace

void Funcs::setClock(Clock replacement) {
  // An empty replacement puts the real clock back.
  clock() = replacement ? std::move(replacement) : nowMillis;
}

int64_t Funcs::now() { return clock()(); }

std::map<std::string, int64_t>& Funcs::startTimeMap() {
  static std::map<std::string, int64_t> instance{{"default", 0}};
  return instance;
}

bool Funcs::tryStart(const std::string& id, int64_t durationMs) {
  auto& starts = startTimeMap();
  const auto found = starts.find(id);
  const int64_t last = found == starts.end() ? 0 : found->second;
  // With 377 ms, a last start of 1000 and now 1300, 300 ≤ 377, so the call is dropped. An unknown
  // id counts from 0.
  if (now() - last <= durationMs) return false;
  // Read again: the time recorded is the moment the run starts.
  starts[id] = now();
  return true;
}

}  // namespace tessel
