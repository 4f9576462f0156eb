#pragma once

#include <string>
#include <string_view>

namespace tessel::markdown {

// Safe HTML for the transcript page: raw HTML shows as text, only http, https and mailto
// addresses become links, images become links to their address, and formulas are elements
// the page typesets: span.math-inline, span.math-display and div.math-display holding the
// escaped TeX. Code blocks with a language carry the class "language-" + the language.
std::string toHtml(std::string_view markdown);
// `text` with & < > " and ' as entities: safe inside elements and quoted attributes.
std::string escapeHtml(std::string_view text);

// Pango markup for native labels: the same document with code and formulas (as their TeX)
// in monospace and links as <a href> for GtkLabel under the same address rule.
std::string toPango(std::string_view markdown);

}  // namespace tessel::markdown
