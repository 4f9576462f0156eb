#pragma once

#include <gtkmm/widget.h>

#include <functional>

#include "tessel/node/r_node.h"

namespace tessel::view {

// Calls `rebuild` once on the frame after `node` notifies, however often it notified,
// until `widget` is destroyed or the node dies, whichever comes first.
void bindNode(Gtk::Widget& widget, RNode& node, std::function<void()> rebuild);

// Calls `work` once, after the widget's first frame has been painted, unless the widget
// is destroyed before then.
void afterFirstLayout(Gtk::Widget& widget, std::function<void()> work);

}  // namespace tessel::view
