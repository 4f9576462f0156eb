#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::l10n {

// A list argument's text form: its items in square brackets, separated by ", ".
std::string listText(const std::vector<std::string>& items);

// `pattern` with every "{name}" replaced by its argument. Arguments are inserted as they
// are and never scanned again, so braces inside them stay literal.
std::string fillPattern(std::string_view pattern,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> args);

}  // namespace tessel::l10n
