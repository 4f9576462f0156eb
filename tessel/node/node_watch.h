#pragma once

#include <utility>

#include "tessel/node/r_node.h"

namespace tessel {

// One callback listening to one node at a time, for views that show different things over
// their life: watching another node leaves the previous one, and destruction leaves the last.
class NodeWatch {
 public:
  explicit NodeWatch(RNode::Callback callback) : listener_(RNode::listener(std::move(callback))) {}
  NodeWatch(const NodeWatch&) = delete;
  NodeWatch& operator=(const NodeWatch&) = delete;
  ~NodeWatch() { stop(); }

  void watch(RNode& node) {
    if (node_ == &node) return;
    stop();
    node_ = &node;
    node_->addListener(listener_);
  }
  void stop() {
    if (node_) std::exchange(node_, nullptr)->removeListener(listener_);
  }

 private:
  RNode::Listener listener_;
  RNode* node_ = nullptr;
};

}  // namespace tessel
