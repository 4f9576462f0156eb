/*
 * Builds a cmark-gfm inline syntax that turns a known short code such as ":smile:" into a text
 * node holding its emoji. The pattern is tried only on the rest of the current line, and emojiFor
 * looks up the name between the colons. Only when both succeed is the node built and the parser's
 * offset moved past the match. Otherwise matchInline returns null and the colon stays ordinary
 * text.
 */
#include "tessel/markdown/emoji_syntax.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "tessel/markdown/emoji_table.h"
#include "tessel/markdown/inline_subject.h"
#include "tessel/utils/regex.h"

namespace tessel::markdown {
namespace {

// Only lowercase ASCII letters, digits, '_', '+' and '-' form a name, so ":Smile:" never reaches
// the table lookup.
const Regex& shortCodePattern() {
  static const Regex pattern(":([a-z0-9_+-]+):", Regex::Mode::multiLine);
  return pattern;
}

cmark_node* matchInline(cmark_syntax_extension*, cmark_parser*, cmark_node*,
                        unsigned char character, cmark_inline_parser* parser) {
  // Called for every character that starts no other inline.
  if (character != ':') return nullptr;
  const int offset = cmark_inline_parser_get_offset(parser);
  const auto match = shortCodePattern().matchPrefix(lineAt(parser, offset), Regex::Utf8::valid);
  if (!match) return nullptr;
  const auto emoji = emojiFor(*match->group(1));
  if (!emoji) return nullptr;
  cmark_node* text = cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_get_default_mem_allocator());
  cmark_node_set_literal(text, std::string(*emoji).c_str());
  cmark_inline_parser_set_offset(parser, offset + static_cast<int>(match->length()));
  return text;
}

cmark_syntax_extension* makeEmojiSyntax() {
  cmark_syntax_extension* extension = cmark_syntax_extension_new("emoji");
  cmark_syntax_extension_set_match_inline_func(extension, &matchInline);
  cmark_syntax_extension_set_special_inline_chars(
      extension, cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(':'))));
  return extension;
}

}  // namespace

cmark_syntax_extension* emojiSyntax() {
  // Lives as long as the process, like the parser's own extensions.
  static cmark_syntax_extension* const extension = makeEmojiSyntax();
  return extension;
}

}  // namespace tessel::markdown
