#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tessel/error/error.h"
#include "tessel/utils/source_handle.h"

namespace tessel {

// Raised when a listener changes the listener list of the node that is notifying it.
class ConcurrentModificationError : public Error {
 public:
  ConcurrentModificationError()
      : Error("Concurrent modification during iteration: the listener list changed") {}
};

// A node that views redraw on: it only announces that something changed.
class RNode {
 public:
  using Callback = std::function<void()>;
  // Listeners compare by identity, so the one that was added is the one that is removed.
  using Listener = std::shared_ptr<const Callback>;
  static Listener listener(Callback callback) {
    return std::make_shared<const Callback>(std::move(callback));
  }

  // A listener's registration that leaves the node when it ends. It ends quietly when the
  // node died first, so a holder never has to outlive the node it listens to.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(RNode& node, Listener listener);
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { cancel(); }

    bool listensTo(const RNode& node) const { return node_.lock().get() == &node; }
    void cancel();

   private:
    std::weak_ptr<RNode> node_;
    Listener listener_;
  };

  RNode() = default;
  RNode(const RNode&) = delete;
  RNode& operator=(const RNode&) = delete;
  virtual ~RNode() = default;

  // Appends without a duplicate check: a listener added twice is called twice.
  void addListener(Listener listener);
  // Removes the first entry equal to `listener`, if any.
  void removeListener(const Listener& listener);
  // Calls every listener in order before returning, or with `delay` 277 ms later on the
  // main loop. A failing listener is logged and skipped.
  void notify(bool delay = false);
  // Forgets every listener; the node stays usable.
  void dispose() { listeners_.clear(); }

  std::string toString() const;

 private:
  struct DelayedNotify;
  static int fireDelayed(void* data);
  void callListeners();

  std::vector<Listener> listeners_;
  std::list<SourceHandle> delayed_;
  // Owns nothing: it only expires with the node, which is how subscriptions learn it died.
  const std::shared_ptr<RNode> lifetime_{this, [](RNode*) {}};
};

}  // namespace tessel
