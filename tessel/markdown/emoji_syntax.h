#pragma once

#include <cmark-gfm-extension_api.h>

namespace tessel::markdown {

// Emoji short codes (":smile:") as a parser extension: a known name becomes a text node
// holding its emoji; an unknown one stays as written.
cmark_syntax_extension* emojiSyntax();

}  // namespace tessel::markdown
