#pragma once

#include <gtkmm/checkbutton.h>

#include "tessel/node/r_node.h"
#include "tessel/node/v_node.h"

namespace tessel::view {

// A tick labelled "don't show again" that shows and writes `node`, which must outlive it.
class DontShowAgainTile : public Gtk::CheckButton {
 public:
  explicit DontShowAgainTile(VNode<bool>& node);
  ~DontShowAgainTile() override;

 protected:
  void on_toggled() override;

 private:
  VNode<bool>& node_;
  RNode::Listener onNode_;
};

}  // namespace tessel::view
