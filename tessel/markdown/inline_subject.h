#pragma once

#include <cmark-gfm-extension_api.h>

#include <string_view>

namespace tessel::markdown {

// The text an inline syntax is parsing, from `offset` to the end of its line (the line break
// included). Inline syntaxes never reach past a line, and matching only that far keeps a
// long paragraph from being scanned again at every candidate character. The parser has
// replaced invalid UTF-8, so the text is valid UTF-8.
std::string_view lineAt(cmark_inline_parser* parser, int offset);

}  // namespace tessel::markdown
