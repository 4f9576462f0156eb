#include "tessel/markdown/latex_syntax.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "tessel/markdown/inline_subject.h"
#include "tessel/utils/regex.h"
#include "tessel/utils/strings.h"

namespace tessel::markdown {
namespace {

// Formulas between $ or $$ (the closing delimiter equal to the opening one) and between \(
// and \); each must be followed by white space, one of ?!.,: or their full-width forms, or
// the end of a line.
const Regex& inlinePattern() {
  static const Regex pattern(
      R"((?:(\${1,2})(?!\$)((?:\\.|[^\\\n])*?(?:\\.|[^\\\n\$]))\1(?=[\s?!\.,:？！。，：]|$))|(?:(\\\()(?!\\\))((?:\\.|[^\\\n])*?)\\\)(?=[\s?!\.,:？！。，：]|$)))",
      Regex::Mode::multiLine);
  return pattern;
}

// What a formula block holds: its lines until its closing line is seen.
struct MathBlock {
  std::string tex;
  bool closed = false;
};

void freeMathBlock(cmark_mem*, void* block) {
  std::unique_ptr<MathBlock>(static_cast<MathBlock*>(block));
}

MathBlock& mathBlockOf(cmark_node* node) {
  return *static_cast<MathBlock*>(cmark_node_get_user_data(node));
}

// The marks of inline formulas: the addresses of these two, as the code node's user data.
constexpr MathStyle textStyle = MathStyle::text;
constexpr MathStyle displayStyle = MathStyle::display;

// The openers of inline formulas whose search runs to the end of the line when nothing
// closes them. Openers the pattern rejects at once ("$$$", "\(\)") are none of these.
enum class Opener { dollar, doubleDollar, parenthesis };

std::optional<Opener> openerAt(std::string_view line) {
  if (line.starts_with("\\(")) {
    if (line.substr(2).starts_with("\\)")) return std::nullopt;
    return Opener::parenthesis;
  }
  if (line.starts_with("$$$")) return std::nullopt;
  return line.starts_with("$$") ? Opener::doubleDollar : Opener::dollar;
}

// Where on the line being parsed each kind of opener is known to have no closer. Whether a
// delimiter closes a formula does not depend on where the formula starts, so when nothing
// closes one opener, nothing closes a later one of its kind: a line of many unclosed openers
// is searched once per kind instead of once per opener. Kept on the inline's container.
struct UnclosedOpeners {
  size_t lineEnd = 0;
  std::array<int, 3> firstUnclosed = {INT_MAX, INT_MAX, INT_MAX};

  bool knownUnclosed(Opener opener, int start) const {
    return start >= firstUnclosed[static_cast<size_t>(opener)];
  }
  void markUnclosed(Opener opener, int start) {
    int& first = firstUnclosed[static_cast<size_t>(opener)];
    first = std::min(first, start);
  }
};

void freeUnclosedOpeners(cmark_mem*, void* openers) {
  std::unique_ptr<UnclosedOpeners>(static_cast<UnclosedOpeners*>(openers));
}

// The record of `container`'s unclosed openers on the line that ends at `lineEnd`.
UnclosedOpeners& unclosedOpeners(cmark_node* container, size_t lineEnd) {
  auto* openers = static_cast<UnclosedOpeners*>(cmark_node_get_user_data(container));
  if (!openers) {
    openers = std::make_unique<UnclosedOpeners>().release();
    cmark_node_set_user_data(container, openers);
    cmark_node_set_user_data_free_func(container, &freeUnclosedOpeners);
  }
  if (openers->lineEnd != lineEnd) *openers = {lineEnd};
  return *openers;
}

// The formula that starts at `start` of `line`, none when there is none.
std::optional<RegexMatch> formulaAt(cmark_node* container, std::string_view line, int start) {
  const std::optional<Opener> opener = openerAt(line);
  if (!opener) return std::nullopt;
  UnclosedOpeners& openers = unclosedOpeners(container, start + line.size());
  if (openers.knownUnclosed(*opener, start)) return std::nullopt;
  auto match = inlinePattern().matchPrefix(line, Regex::Utf8::valid);
  if (!match) openers.markUnclosed(*opener, start);
  return match;
}

// Whether the "(" at `offset` follows a backslash that escapes nothing else: the parser has
// just emitted that backslash as a text node of its own.
bool followsLoneBackslash(cmark_inline_parser* parser, cmark_node* parent, int offset) {
  cmark_node* last = cmark_node_last_child(parent);
  if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT) return false;
  if (std::string_view(cmark_node_get_literal(last)) != "\\") return false;
  int backslashes = 0;
  while (offset - backslashes > 0 &&
         cmark_inline_parser_peek_at(parser, offset - backslashes - 1) == '\\') {
    ++backslashes;
  }
  return backslashes % 2 == 1;
}

cmark_node* newInline(cmark_node_type type, std::string_view literal) {
  cmark_node* node = cmark_node_new_with_mem(type, cmark_get_default_mem_allocator());
  cmark_node_set_literal(node, std::string(literal).c_str());
  return node;
}

cmark_node* matchInline(cmark_syntax_extension*, cmark_parser*, cmark_node* parent,
                        unsigned char character, cmark_inline_parser* parser) {
  // Called for every character that starts no other inline.
  if (character != '$' && character != '(') return nullptr;
  const int offset = cmark_inline_parser_get_offset(parser);
  int start = offset;
  if (character == '(') {
    if (!followsLoneBackslash(parser, parent, offset)) return nullptr;
    start = offset - 1;
  }
  const auto match = formulaAt(parent, lineAt(parser, start), start);
  if (character == '(') cmark_node_free(cmark_node_last_child(parent));
  if (!match) {
    if (character == '$') return nullptr;
    // Not a formula: the backslash escapes the parenthesis as usual.
    cmark_inline_parser_set_offset(parser, offset + 1);
    return newInline(CMARK_NODE_TEXT, "(");
  }
  const std::string_view whole = match->whole();
  const bool display = whole.starts_with("$$") && whole.ends_with("$$");
  cmark_node* math = newInline(CMARK_NODE_CODE, trimmed(*match->group(match->group(2) ? 2 : 4)));
  cmark_node_set_user_data(math, const_cast<MathStyle*>(display ? &displayStyle : &textStyle));
  cmark_inline_parser_set_offset(parser, start + static_cast<int>(match->length()));
  return math;
}

// The line from the parser's offset, without its line break.
std::string_view restOfLine(cmark_parser* parser, const unsigned char* input, int length) {
  std::string_view line(reinterpret_cast<const char*>(input), length);
  line.remove_prefix(std::min<size_t>(cmark_parser_get_offset(parser), line.size()));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

void skipRestOfLine(cmark_parser* parser, const unsigned char* input, std::string_view rest) {
  cmark_parser_advance_offset(parser, reinterpret_cast<const char*>(input),
                              static_cast<int>(rest.size()), false);
}

bool isFenceLine(std::string_view line) {
  const std::string_view content = trimmed(line);
  return content == "$" || content == "$$";
}

// A line that is a formula between \[ and \].
bool isBracketLine(std::string_view line) {
  const std::string_view content = trimmed(line);
  return content.size() >= 4 && content.starts_with("\\[") && content.ends_with("\\]");
}

cmark_node* openBlock(cmark_syntax_extension* extension, int indented, cmark_parser* parser,
                      cmark_node* parent, unsigned char* input, int length) {
  if (indented) return nullptr;
  const std::string_view line = restOfLine(parser, input, length);
  MathBlock data;
  if (isBracketLine(line)) {
    const std::string_view content = trimmed(line);
    data = {std::string(content.substr(2, content.size() - 4)), true};
  } else if (!isFenceLine(line)) {
    return nullptr;
  }
  const int indent = cmark_parser_get_first_nonspace(parser) - cmark_parser_get_offset(parser);
  cmark_node* block = cmark_parser_add_child(parser, parent, CMARK_NODE_CODE_BLOCK,
                                             cmark_parser_get_first_nonspace(parser) + 1);
  cmark_node_set_fenced(block, true, 0, indent, '$');
  cmark_node_set_syntax_extension(block, extension);
  cmark_node_set_user_data(block, std::make_unique<MathBlock>(std::move(data)).release());
  cmark_node_set_user_data_free_func(block, &freeMathBlock);
  skipRestOfLine(parser, input, line);
  return block;
}

// Takes an open block's lines, up to and including its closing line.
int continueBlock(cmark_syntax_extension*, cmark_parser* parser, unsigned char* input, int length,
                  cmark_node* block) {
  MathBlock& data = mathBlockOf(block);
  if (data.closed) return false;
  const std::string_view line = restOfLine(parser, input, length);
  // A \[...\] line ends the block and then opens its own.
  if (isBracketLine(line)) return false;
  if (isFenceLine(line)) {
    data.closed = true;
  } else {
    data.tex.append(line).push_back('\n');
  }
  skipRestOfLine(parser, input, line);
  return true;
}

cmark_syntax_extension* makeLatexSyntax() {
  cmark_syntax_extension* extension = cmark_syntax_extension_new("latex");
  cmark_syntax_extension_set_match_inline_func(extension, &matchInline);
  cmark_mem* mem = cmark_get_default_mem_allocator();
  cmark_llist* specials = nullptr;
  for (const char character : {'$', '('}) {
    specials = cmark_llist_append(mem, specials,
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(character)));
  }
  cmark_syntax_extension_set_special_inline_chars(extension, specials);
  cmark_syntax_extension_set_open_block_func(extension, &openBlock);
  cmark_syntax_extension_set_match_block_func(extension, &continueBlock);
  return extension;
}

}  // namespace

bool isMathBlock(cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK &&
         cmark_node_get_syntax_extension(node) == latexSyntax();
}

std::optional<MathStyle> inlineMathStyle(cmark_node* node) {
  if (cmark_node_get_type(node) != CMARK_NODE_CODE) return std::nullopt;
  const void* mark = cmark_node_get_user_data(node);
  if (mark == &textStyle) return MathStyle::text;
  if (mark == &displayStyle) return MathStyle::display;
  return std::nullopt;
}

cmark_syntax_extension* latexSyntax() {
  // Lives as long as the process, like the parser's own extensions.
  static cmark_syntax_extension* const extension = makeLatexSyntax();
  return extension;
}

int isEscapable(char c) {
  static constexpr std::string_view punctuation = R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)";
  return c != '(' && punctuation.find(c) != std::string_view::npos;
}

std::string_view formulaOf(cmark_node* math) {
  if (cmark_node_get_type(math) == CMARK_NODE_CODE) return cmark_node_get_literal(math);
  return trimmed(mathBlockOf(math).tex);
}

}  // namespace tessel::markdown
