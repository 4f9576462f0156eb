/*
 * Each app-wide node is a function-local static, made on first use and shared afterwards.
 */
#include "tessel/node/r_nodes.h"

namespace tessel {

RNode& RNodes::app() {
  static RNode instance;
  return instance;
}

VNode<bool>& RNodes::dark() {
  static VNode<bool> instance(false);
  return instance;
}

}  // namespace tessel
