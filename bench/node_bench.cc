#include <benchmark/benchmark.h>

#include "tessel/node/r_node.h"

namespace {

// A streaming answer notifies its message node once per chunk; this is that call's cost
// with the handful of listeners a message view has.
void BM_NotifyListeners(benchmark::State& state) {
  tessel::RNode node;
  int calls = 0;
  std::vector<tessel::RNode::Listener> listeners;
  for (int i = 0; i < state.range(0); ++i) {
    listeners.push_back(tessel::RNode::listener([&calls] { ++calls; }));
    node.addListener(listeners.back());
  }
  for (auto _ : state) node.notify();
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_NotifyListeners)->Arg(1)->Arg(4)->Arg(64);

}  // namespace
