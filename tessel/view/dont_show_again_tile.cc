/*
 * Keeps a check button and a boolean node in step, each side writing to the other only when the
 * two differ.
 */
#include "tessel/view/dont_show_again_tile.h"

#include "tessel/l10n/lib_l10n.h"

namespace tessel::view {

DontShowAgainTile::DontShowAgainTile(VNode<bool>& node)
    : Gtk::CheckButton(l10n::LibL10n::current().dontShowAgain()),
      node_(node),
      subscription_(node, RNode::listener([this] {
                      if (get_active() != node_.value()) set_active(node_.value());
                    })) {
  set_active(node_.value());
  show();
}

void DontShowAgainTile::on_toggled() {
  // Writing only on a difference stops a change that came from the node, through set_active, from
  // being written straight back to it.
  if (node_.value() != get_active()) node_.setValue(get_active());
}

}  // namespace tessel::view
