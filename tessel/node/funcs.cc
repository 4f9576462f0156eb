#include "tessel/node/funcs.h"

#include <chrono>

namespace tessel {
namespace {

int64_t systemMillis() {
  using namespace std::chrono;
  // Floor division, so times before the epoch round down like the clock's own ticks.
  return floor<milliseconds>(system_clock::now()).time_since_epoch().count();
}

Funcs::Clock& clock() {
  static Funcs::Clock instance = systemMillis;
  return instance;
}

}  // namespace

void Funcs::setClock(Clock replacement) { clock() = replacement ? std::move(replacement) : systemMillis; }

int64_t Funcs::now() { return clock()(); }

std::map<std::string, int64_t>& Funcs::startTimeMap() {
  static std::map<std::string, int64_t> instance{{"default", 0}};
  return instance;
}

bool Funcs::tryStart(const std::string& id, int64_t durationMs) {
  auto& starts = startTimeMap();
  const auto found = starts.find(id);
  const int64_t last = found == starts.end() ? 0 : found->second;
  if (now() - last <= durationMs) return false;
  // Read again: the time recorded is the moment the run starts.
  starts[id] = now();
  return true;
}

}  // namespace tessel
