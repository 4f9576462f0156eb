#pragma once

#include <gtkmm/checkbutton.h>

#include "tessel/node/r_node.h"
#include "tessel/node/v_node.h"

namespace tessel::view {

// A tick labelled "don't show again" that shows and writes `node`. It may be destroyed after
// the node, as a managed child of the dialog that owns it; it is not toggled after that.
class DontShowAgainTile : public Gtk::CheckButton {
 public:
  explicit DontShowAgainTile(VNode<bool>& node);

 protected:
  void on_toggled() override;

 private:
  VNode<bool>& node_;
  RNode::Subscription subscription_;
};

}  // namespace tessel::view
