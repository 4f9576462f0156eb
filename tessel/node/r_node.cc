/*
 * Implements RNode's listener list, its immediate and delayed notification on the GLib main loop,
 * and subscriptions that end with either side. A Subscription holds a weak reference to the node's
 * lifetime_, so cancelling after the node died does nothing. Delayed notifications keep their GLib
 * sources in delayed_ and find their own entry again through the iterator stored in DelayedNotify.
 */
#include "tessel/node/r_node.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "tessel/async/spawn.h"
#include "tessel/log/logger.h"

namespace tessel {

namespace {
// Long enough for a dialog that changed a setting to close before the app restyles.
constexpr guint notifyDelayMs = 277;
}  // namespace

struct RNode::DelayedNotify {
  RNode* node;
  // A std::list iterator stays valid while other entries are added or erased.
  std::list<SourceHandle>::iterator source;
};

RNode::Subscription::Subscription(RNode& node, Listener listener)
    : node_(node.lifetime_), listener_(std::move(listener)) {
  node.addListener(listener_);
}

RNode::Subscription& RNode::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Drops this subscription's own registration before taking over the other's.
    cancel();
    node_ = std::move(other.node_);
    listener_ = std::move(other.listener_);
  }
  return *this;
}

void RNode::Subscription::cancel() {
  // The exchange empties node_, so a second cancel finds nothing to remove.
  if (const auto node = std::exchange(node_, {}).lock()) node->removeListener(listener_);
}

void RNode::addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

void RNode::removeListener(const Listener& listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

void RNode::notify(bool delay) {
  if (!delay) {
    callListeners();
    return;
  }
  const auto source = delayed_.emplace(delayed_.end());
  *source = SourceHandle(g_timeout_add_full(
      G_PRIORITY_DEFAULT, notifyDelayMs, reinterpret_cast<GSourceFunc>(&fireDelayed),
      new DelayedNotify{this, source},
      [](gpointer data) { delete static_cast<DelayedNotify*>(data); }));
}

int RNode::fireDelayed(void* data) {
  const auto* delayed = static_cast<DelayedNotify*>(data);
  RNode* node = delayed->node;
  delayed->source->release();
  node->delayed_.erase(delayed->source);
  try {
    node->callListeners();
  } catch (...) {
    reportUncaught(std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

void RNode::callListeners() {
  // The walk runs over the live list, as listeners may legitimately swap themselves, but a
  // change of its length means the walk can no longer be trusted.
  const size_t length = listeners_.size();
  for (size_t i = 0; i < length; ++i) {
    if (listeners_.size() != length) throw ConcurrentModificationError();
    // The copy keeps the callback alive if it replaces its own slot during the call. For example,
    // of three listeners, one that removes itself shrinks the list to two, and the next check
    // throws.
    const Listener current = listeners_[i];
    try {
      (*current)();
    } catch (...) {
      Loggers::app().warning("RNode.notify", std::current_exception());
    }
  }
  if (listeners_.size() != length) throw ConcurrentModificationError();
}

std::string RNode::toString() const {
  char hash[24];
  // Prints the low 30 bits of the address in hex.
  std::snprintf(hash, sizeof hash, "%x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) & 0x3fffffff));
  return "RNode(" + std::string(hash) + ")";
}

}  // namespace tessel
