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

  void watch(RNode& node) {
    if (!subscription_.listensTo(node)) subscription_ = RNode::Subscription(node, listener_);
  }
  void stop() { subscription_.cancel(); }

 private:
  RNode::Listener listener_;
  RNode::Subscription subscription_;
};

}  // namespace tessel
