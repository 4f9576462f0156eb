/*
 * Looks up emoji by short code in a compile-time table of name and emoji pairs, by binary search.
 */
#include "tessel/markdown/emoji_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessel::markdown {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

constexpr Entry table[] = {
#include "tessel/markdown/emoji_table.inc"
};

// lower_bound needs the table sorted by name, and this assertion makes an unsorted generated table
// fail to compile.
static_assert(std::ranges::is_sorted(table, {}, &Entry::first), "the generator sorts by name");

}  // namespace

std::optional<std::string_view> emojiFor(std::string_view shortCode) {
  const auto found = std::ranges::lower_bound(table, shortCode, {}, &Entry::first);
  if (found == std::end(table) || found->first != shortCode) return std::nullopt;
  return found->second;
}

}  // namespace tessel::markdown
