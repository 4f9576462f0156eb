/*
 * Checks the notification core. RNode keeps an ordered list of listener entries and runs them on
 * notify, either at once or after a delay. RNode::Subscription and NodeWatch tie one registration
 * to an object's lifetime, and VNode is a value holder that notifies on every setValue. The tests
 * pin entry order and duplicates, error logging, a throw when the list changes during a
 * notification, the dropped delayed call of a destroyed node, and subscriptions that outlive their
 * node.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/async/timer.h"
#include "tessel/log/logger.h"
#include "tessel/node/node_watch.h"
#include "tessel/node/v_node.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// Entries are kept per addition, so adding a twice gives a, b, a. Removal drops only the first
// matching entry, and dispose empties the list, so later notifies do nothing.
TEST(RNode, ListenersRunInOrderOncePerEntry) {
  RNode node;
  std::string calls;
  const auto a = RNode::listener([&] { calls += 'a'; });
  const auto b = RNode::listener([&] { calls += 'b'; });
  node.addListener(a);
  node.addListener(b);
  node.addListener(a);
  node.notify();
  EXPECT_EQ(calls, "aba") << "every listener has run before notify returns";

  calls.clear();
  node.removeListener(a);
  node.notify();
  EXPECT_EQ(calls, "ba") << "removing drops only the first entry";

  calls.clear();
  node.dispose();
  node.notify();
  EXPECT_EQ(calls, "");
}

// A listener that throws is caught by notify and logged once as a warning with message
// "RNode.notify", the error text and a stack trace. The listeners after it still run.
TEST(RNode, AFailingListenerIsLoggedAndSkipped) {
  std::vector<log::Record> warnings;
  const auto subscription =
      log::Logger::onRecord([&](const log::Record& r) { warnings.push_back(r); });
  RNode node;
  bool laterRan = false;
  node.addListener(RNode::listener([] { throw Error("boom"); }));
  node.addListener(RNode::listener([&] { laterRan = true; }));
  node.notify();

  EXPECT_TRUE(laterRan);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "RNode.notify");
  EXPECT_EQ(warnings[0].level, log::Level::warning);
  EXPECT_EQ(warnings[0].error, "boom");
  EXPECT_TRUE(warnings[0].stackTrace);
}

// Adding a listener from inside a listener makes notify throw ConcurrentModificationError, and the
// remaining listeners do not run.
TEST(RNode, ChangingTheListenersDuringANotificationStopsIt) {
  RNode node;
  bool lastRan = false;
  const auto extra = RNode::listener([] {});
  node.addListener(RNode::listener([&] { node.addListener(extra); }));
  node.addListener(RNode::listener([&] { lastRan = true; }));
  EXPECT_THROW(node.notify(), ConcurrentModificationError);
  EXPECT_FALSE(lastRan);
}

// notify(true) returns before any listener runs and calls them no sooner than 277 ms later; two
// seconds is only the test's upper bound on the wait.
TEST(RNode, ADelayedNotificationWaits277Milliseconds) {
  RNode node;
  bool called = false;
  node.addListener(RNode::listener([&] { called = true; }));
  const auto start = std::chrono::steady_clock::now();
  node.notify(true);
  EXPECT_FALSE(called);
  testing::waitUntil([&] { return called; }, 2s);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 277ms);
}

// The node goes out of scope before its delayed notification is due, and 350 ms is past the 277 ms
// delay, so the pending call must be dropped.
TEST(RNode, ADestroyedNodeDropsItsDelayedNotification) {
  bool called = false;
  {
    RNode node;
    node.addListener(RNode::listener([&] { called = true; }));
    node.notify(true);
  }
  testing::runFor(350ms);
  EXPECT_FALSE(called);
}

// A moved subscription is still a single registration. Assigning a new one removes the old
// registration from its node first, and destruction removes whatever is left.
TEST(RNodeSubscription, ListensUntilItEndsOrMovesOn) {
  RNode first;
  RNode second;
  int calls = 0;
  const auto counter = RNode::listener([&] { ++calls; });
  {
    RNode::Subscription subscription(first, counter);
    RNode::Subscription moved = std::move(subscription);
    first.notify();
    EXPECT_EQ(calls, 1) << "a moved registration is still one listener";
    EXPECT_TRUE(moved.listensTo(first));

    moved = RNode::Subscription(second, counter);
    first.notify();
    second.notify();
    EXPECT_EQ(calls, 2) << "a replaced registration leaves its node";
  }
  second.notify();
  EXPECT_EQ(calls, 2) << "an ended registration leaves its node";
}

// Cancelling after the node has been destroyed must return without any effect, and the
// subscription's later destruction must do the same.
TEST(RNodeSubscription, OutlivesItsNodeQuietly) {
  auto node = std::make_unique<RNode>();
  RNode::Subscription subscription(*node, RNode::listener([] {}));
  node.reset();
  subscription.cancel();
}

// Watching the node already watched adds no second listener, watching another node leaves the
// previous one, and destroying the watched node leaves the watch usable without further calls.
TEST(NodeWatch, FollowsOneNodeAtATimeAndOutlivesThem) {
  int calls = 0;
  NodeWatch watch([&] { ++calls; });
  auto first = std::make_unique<RNode>();
  RNode second;
  watch.watch(*first);
  watch.watch(*first);
  first->notify();
  EXPECT_EQ(calls, 1) << "watching the same node again adds no listener";

  watch.watch(second);
  first->notify();
  second.notify();
  EXPECT_EQ(calls, 2);

  watch.watch(*first);
  first.reset();
  second.notify();
  EXPECT_EQ(calls, 2);
}

// setValue notifies even when the value does not change, so two writes of false give two
// notifications.
TEST(VNode, EveryWriteNotifiesEvenWithTheSameValue) {
  auto node = vn(false);
  int notified = 0;
  node.addListener(RNode::listener([&] { ++notified; }));
  node.setValue(false);
  node.setValue(false);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(node.toString(), "VNode(false)");
}

// A node made with nvn starts as nullopt, shown as "null" by toString.
TEST(VNode, NullableNodesStartEmpty) {
  auto node = nvn<std::string>();
  EXPECT_EQ(node.value(), std::nullopt);
  EXPECT_EQ(node.toString(), "VNode(null)");
  bool notified = false;
  node.addListener(RNode::listener([&] { notified = true; }));
  node.setValue("picked.png");
  EXPECT_TRUE(notified);
  EXPECT_EQ(node.toString(), "VNode(picked.png)");
}

}  // namespace
}  // namespace tessel
