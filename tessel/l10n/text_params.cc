/*
 * Formats localized text arguments: lists become bracketed, comma-separated text, and patterns
 * have their named placeholders substituted.
 */
#include "tessel/l10n/text_params.h"

#include <algorithm>

#include "tessel/utils/strings.h"

namespace tessel::l10n {

std::string listText(const std::vector<std::string>& items) {
  return "[" + join(items, ", ") + "]";
}

std::string fillPattern(std::string_view pattern,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> args) {
  std::string text;
  text.reserve(pattern.size());
  // Each pass copies the text up to the next "{" and then its placeholder. For example, "Hi
  // {name}, {x}" with name=Ann gives "Hi Ann, {x}", because unknown names are copied back with
  // their braces. Text after the last closed placeholder, a lone "{" included, is appended as is.
  while (!pattern.empty()) {
    const auto open = pattern.find('{');
    const auto close = pattern.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    text += pattern.substr(0, open);
    const auto name = pattern.substr(open + 1, close - open - 1);
    const auto* arg = std::ranges::find_if(args, [&](const auto& a) { return a.first == name; });
    if (arg != args.end()) {
      text += arg->second;
    } else {
      text += pattern.substr(open, close - open + 1);
    }
    pattern.remove_prefix(close + 1);
  }
  text += pattern;
  return text;
}

}  // namespace tessel::l10n
