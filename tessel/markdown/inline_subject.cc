/*
 * Cuts the inline parser's current chunk down to one line, starting at a given offset.
 */
#include "tessel/markdown/inline_subject.h"

#include <cmark-gfm/chunk.h>

namespace tessel::markdown {

std::string_view lineAt(cmark_inline_parser* parser, int offset) {
  const cmark_chunk* chunk = cmark_inline_parser_get_chunk(parser);
  const std::string_view text(reinterpret_cast<const char*>(chunk->data), chunk->len);
  // lineBreak + 1 keeps the newline in the result; with no newline, npos takes the rest of the
  // chunk.
  const size_t lineBreak = text.find('\n', offset);
  return text.substr(offset, lineBreak == std::string_view::npos ? std::string_view::npos
                                                                 : lineBreak + 1 - offset);
}

}  // namespace tessel::markdown
