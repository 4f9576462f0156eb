/*
 * Fills the debug log provider with two records and shows a DebugLogView in a window. It then
 * reads back the text of every label under the view, in order, to check how each record is written
 * out. Clearing the provider must then leave the view with no labels.
 */
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/screenshot.h"
#include "tessel/log/debug_provider.h"
#include "tessel/view/debug_log_view.h"

namespace tessel::view {
namespace {

// Walks the widget tree depth first, a parent before its children, so the list follows the order
// in which widgets sit in the tree; widgets that are neither labels nor containers add nothing.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) texts.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      for (auto& text : labelTexts(*child)) texts.push_back(std::move(text));
    }
  }
  return texts;
}

// Builds a record from the "App" source, stamped with the current time; error and trace stay empty
// unless given.
log::Record record(const log::Level& level, std::string message,
                   std::optional<std::string> error = {}, std::optional<std::string> trace = {}) {
  return {level, "App", std::move(message), std::move(error), std::move(trace),
          std::chrono::system_clock::now()};
}

TEST(DebugLogView, ShowsTheLogAndFollowsItsChanges) {
  DebugProvider::clear();
  DebugProvider::addLog(record(log::Level::info, "Received command line: [one, two]"));
  DebugProvider::addLog(record(log::Level::warning, "sync failed", "Invalid URL",
                               "#0  quorix::BakSync::sync()\n#1  main"));
  Gtk::Window window;
  window.set_default_size(640, 360);
  DebugLogView view;
  window.add(view);
  window.show_all();
  testing::waitUntilDrawn(window);

  auto texts = labelTexts(view);
  // Two records give three labels here: one per record, plus one more holding the warning's stack
  // trace on its own.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("[App][INFO]\nReceived command line: [one, two]"), std::string::npos);
  EXPECT_NE(texts[1].find("[App][WARNING]\nsync failed: Invalid URL"), std::string::npos);
  EXPECT_EQ(texts[2], "#0  quorix::BakSync::sync()\n#1  main");
  testing::saveScreenshot(window, "debug_log");

  // The view follows the provider, so after a clear and a redraw no label may remain.
  DebugProvider::clear();
  testing::waitUntilDrawn(window);
  EXPECT_TRUE(labelTexts(view).empty());
}

}  // namespace
}  // namespace tessel::view
