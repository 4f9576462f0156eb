#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>

#include "tessel/utils/source_handle.h"

namespace tessel::view {

// Settings groups in one column with 17 px side insets, or, in a wide window, side by side
// in columns of half the width, scrolling sideways when they do not fit.
class MultiList : public Gtk::ScrolledWindow {
 public:
  // Windows wider than this put the groups side by side.
  static constexpr int maxNarrowWidth = 639;
  // The space between groups, also for a column that stacks groups of its own.
  static constexpr int groupGap = 24;

  MultiList();

  // Adds a group (managed) after those added before.
  void addGroup(Gtk::Widget& group);
  bool wide() const { return wide_.value_or(false); }

 private:
  void onResized(int width);
  void arrange(int width);

  Gtk::Box columns_;
  SourceHandle arrangeIdle_;
  int width_ = 0;
  std::optional<bool> wide_;
  int columnWidth_ = -1;
};

}  // namespace tessel::view
