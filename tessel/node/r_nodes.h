#pragma once

#include "tessel/node/r_node.h"
#include "tessel/node/v_node.h"

namespace tessel {

// The app-wide nodes.
struct RNodes {
  // Rebuilds theme, locale and every screen.
  static RNode& app();
  // Whether the current theme is dark.
  static VNode<bool>& dark();
};

}  // namespace tessel
