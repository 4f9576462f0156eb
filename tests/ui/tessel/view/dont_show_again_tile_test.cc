/*
 * Checks that the tile shows its localized label, writes its check state into the bound VNode when
 * clicked, and follows a value set on the node from outside.
 */
#include "tessel/view/dont_show_again_tile.h"

#include <gtest/gtest.h>

#include "tessel/l10n/lib_l10n.h"

namespace tessel::view {
namespace {

TEST(DontShowAgainTile, ShowsAndWritesItsNode) {
  VNode<bool> dontShow(false);
  DontShowAgainTile tile(dontShow);
  EXPECT_EQ(tile.get_label(), l10n::LibL10n::current().dontShowAgain());
  EXPECT_FALSE(tile.get_active());

  tile.clicked();
  EXPECT_TRUE(dontShow.value());
  dontShow.setValue(false);
  EXPECT_FALSE(tile.get_active());
}

}  // namespace
}  // namespace tessel::view
