/*
 * Checks that fillPattern puts each named argument in once, never rescans the text it inserted,
 * and leaves unknown names and lone braces as written. It also checks that listText joins its
 * items with ", " inside square brackets.
 */
#include "tessel/l10n/text_params.h"

#include <gtest/gtest.h>

namespace tessel::l10n {
namespace {

TEST(TextParams, ArgumentsAreInsertedPlainlyAndNeverRescanned) {
  EXPECT_EQ(fillPattern("Delete {type}({name})?", {{"name", "{type}"}, {"type", "Chat"}}),
            "Delete Chat({type})?");
  EXPECT_EQ(fillPattern("{a}-{a}", {{"a", "x"}}), "x-x");
  EXPECT_EQ(fillPattern("keep {unknown} and { lone", {{"a", "x"}}), "keep {unknown} and { lone");
}

TEST(TextParams, ListsPrintTheirItemsInBrackets) {
  EXPECT_EQ(listText({"a", "b"}), "[a, b]");
  EXPECT_EQ(listText({}), "[]");
}

}  // namespace
}  // namespace tessel::l10n
