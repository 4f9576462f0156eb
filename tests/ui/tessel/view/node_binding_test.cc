/*
 * Checks bindNode, which reruns a callback after an RNode notifies, and afterFirstLayout, which
 * runs a callback after a widget's first drawn frame. The tests wait on drawn frames or run the
 * main loop, then count callback runs. Several notifies must collapse into one run per frame. A
 * widget destroyed before its node, or a node destroyed before its widget, must cause no run.
 */
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/view/node_binding.h"

namespace tessel::view {
namespace {

using namespace std::chrono_literals;

TEST(BindNode, RebuildsOncePerFrameAndStopsWithTheWidget) {
  RNode node;
  int rebuilds = 0;
  auto window = std::make_unique<Gtk::Window>();
  auto* label = Gtk::make_managed<Gtk::Label>("bound");
  window->add(*label);
  bindNode(*label, node, [&] { ++rebuilds; });
  window->show_all();
  testing::waitUntilDrawn(*window);

  node.notify();
  node.notify();
  node.notify();
  // Three notifies before a frame give no run yet, and only one run once the next frame is drawn.
  EXPECT_EQ(rebuilds, 0) << "rebuilds wait for the next frame";
  testing::waitUntilDrawn(*window);
  EXPECT_EQ(rebuilds, 1);

  // Resetting the window destroys the managed label, so later notifies must not reach the
  // callback; runFor gives a stray run time to appear.
  window.reset();
  node.notify();
  testing::runFor(50ms);
  EXPECT_EQ(rebuilds, 1);
}

TEST(BindNode, AWidgetMayOutliveItsNode) {
  // As a page whose own node is destroyed before the children bound to it.
  auto node = std::make_unique<RNode>();
  int rebuilds = 0;
  {
    Gtk::Label label("bound");
    bindNode(label, *node, [&] { ++rebuilds; });
    // The node dies while the label lives; the label's later destruction must not touch it.
    node.reset();
  }
  EXPECT_EQ(rebuilds, 0);
}

TEST(AfterFirstLayout, RunsOnceAfterTheFirstFrame) {
  int runs = 0;
  Gtk::Window window;
  auto* label = Gtk::make_managed<Gtk::Label>("first frame");
  window.add(*label);
  afterFirstLayout(*label, [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  window.show_all();
  testing::waitUntilDrawn(window);
  // A second drawn frame shows that the callback does not run again.
  label->queue_draw();
  testing::waitUntilDrawn(window);
  EXPECT_EQ(runs, 1);
}

TEST(AfterFirstLayout, AWidgetGoneBeforeItsFirstFrameGetsNothing) {
  int runs = 0;
  Gtk::Window window;
  {
    Gtk::Label label("never shown");
    afterFirstLayout(label, [&] { ++runs; });
  }
  window.show_all();
  testing::waitUntilDrawn(window);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace tessel::view
