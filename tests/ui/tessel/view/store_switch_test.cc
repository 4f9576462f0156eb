/*
 * Checks StoreSwitch, a toggle tied to a persisted boolean property. A change can pass through a
 * synchronous check that may refuse it, and through an async callback during which the switch is
 * busy. The value is stored only after that callback finishes without throwing. SetUp opens a
 * persistent store in a temp directory and creates the "autoCheckUpdate" property there,
 * defaulting to false.
 */
#include "tessel/view/store_switch.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "support/box_fixture.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/async/timer.h"
#include "tessel/store/persistent_store.h"

namespace tessel::view {
namespace {

using namespace std::chrono_literals;

// Polls every 5 ms until *gate turns true, so a test decides when the callback ends.
Task<void> openWhen(const bool* gate) {
  while (!*gate) co_await sleepFor(5ms);
}

// Throws after a short sleep, to reach the failure path once the switch is already busy.
Task<void> failing(bool) {
  co_await sleepFor(5ms);
  throw Error("No network");
}

class StoreSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::openIn(store_, dir_);
    // The property is optional so it can be built only after the store opens.
    property_.emplace(store_.property("autoCheckUpdate", false));
  }

  void show(StoreSwitch& toggle) {
    window_.add(toggle);
    window_.show_all();
    testing::waitUntilDrawn(window_);
  }
  // Gives the raw stored entry, which is nullptr when nothing was written, telling a default false
  // apart from a stored one.
  const store::Value* stored() { return store_.box().get("autoCheckUpdate"); }

  testing::TempDir dir_;
  store::PersistentStore store_{"setting"};
  std::optional<store::StoreProperty<bool>> property_;
  Gtk::Window window_;
};

TEST_F(StoreSwitchTest, ShowsASpinnerWhileTheCallbackRunsThenStores) {
  bool gate = false;
  std::vector<bool> asked;
  StoreSwitch toggle(*property_, {}, [&gate, &asked](bool value) {
    asked.push_back(value);
    return openWhen(&gate);
  });
  show(toggle);
  toggle.toggle().set_active(true);
  EXPECT_TRUE(toggle.busy());
  // Nothing is stored while the callback is still running.
  EXPECT_EQ(stored(), nullptr);
  testing::waitUntilDrawn(window_);
  testing::saveScreenshot(window_, "store_switch_busy");

  gate = true;
  testing::waitUntil([&toggle] { return !toggle.busy(); });
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_EQ(property_->fetch(), true);
  EXPECT_TRUE(toggle.toggle().get_active());
  EXPECT_TRUE(toggle.toggle().get_state());
}

TEST_F(StoreSwitchTest, ARefusedOrFailedChangeLeavesTheStoredValue) {
  // The second argument returns false, so the change is refused at once: no busy state, and the
  // toggle snaps back.
  StoreSwitch refused(*property_, [](bool) { return false; });
  refused.toggle().set_active(true);
  EXPECT_FALSE(refused.busy());
  EXPECT_FALSE(refused.toggle().get_active());

  StoreSwitch failed(*property_, {}, &failing);
  show(failed);
  failed.toggle().set_active(true);
  testing::waitUntil([&failed] { return !failed.busy(); });
  EXPECT_FALSE(failed.toggle().get_active());
  EXPECT_EQ(stored(), nullptr);
}

TEST_F(StoreSwitchTest, FollowsTheStoredValue) {
  StoreSwitch toggle(*property_);
  show(toggle);
  // runUntil drives the put to completion, and the switch follows the new stored value.
  runUntil(property_->put(true));
  EXPECT_TRUE(toggle.toggle().get_active());
  // Without a callback the change is stored at once.
  toggle.toggle().set_active(false);
  testing::waitUntil([&toggle] { return !toggle.busy(); });
  EXPECT_EQ(property_->fetch(), false);
}

}  // namespace
}  // namespace tessel::view
