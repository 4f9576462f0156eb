/*
 * Parses Markdown with cmark-gfm into a Document and maps its nodes onto NodeKind. Each parse
 * builds a fresh parser that carries the project's LaTeX and emoji syntaxes plus the autolink,
 * strikethrough, table and tasklist extensions, all under one lock shared by every parse. kindOf
 * turns core node types into kinds directly, refines items, code blocks and inline code by
 * tasklist, math block and math style, and matches the remaining nodes by type name.
 */
#include "tessel/markdown/document.h"

#include <cmark-gfm-core-extensions.h>

#include <mutex>
#include <string_view>

#include "tessel/markdown/emoji_syntax.h"
#include "tessel/markdown/latex_syntax.h"

namespace tessel::markdown {
namespace {

// Looked up once and shared; kindOf compares these pointers against the extension a node carries.
struct GfmSyntaxes {
  cmark_syntax_extension* autolink;
  cmark_syntax_extension* strikethrough;
  cmark_syntax_extension* table;
  cmark_syntax_extension* tasklist;
};

const GfmSyntaxes& gfmSyntaxes() {
  static const GfmSyntaxes syntaxes = [] {
    // Extensions must be registered with the library before cmark_find_syntax_extension can find
    // them by name.
    cmark_gfm_core_extensions_ensure_registered();
    return GfmSyntaxes{
        cmark_find_syntax_extension("autolink"), cmark_find_syntax_extension("strikethrough"),
        cmark_find_syntax_extension("table"), cmark_find_syntax_extension("tasklist")};
  }();
  return syntaxes;
}

// The parser marks its extensions' characters as special in a table of the library's own
// while it parses inlines, so two parses must not overlap.
std::mutex& parseMutex() {
  static std::mutex mutex;
  return mutex;
}

using Parser = std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)>;

Parser newParser() {
  // CMARK_OPT_VALIDATE_UTF8 makes the parser replace invalid UTF-8 sequences instead of passing
  // them through.
  Parser parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8), &cmark_parser_free);
  // Tried in this order: ours before the GitHub-flavoured ones.
  const GfmSyntaxes& gfm = gfmSyntaxes();
  for (cmark_syntax_extension* syntax :
       {latexSyntax(), emojiSyntax(), gfm.autolink, gfm.strikethrough, gfm.table, gfm.tasklist}) {
    cmark_parser_attach_syntax_extension(parser.get(), syntax);
  }
  // Lets isEscapable decide which characters a backslash escapes.
  cmark_parser_set_backslash_ispunct_func(parser.get(), &isEscapable);
  return parser;
}

// Compares the library's type name as text, for example "table_cell".
bool hasType(cmark_node* node, std::string_view name) {
  return name == cmark_node_get_type_string(node);
}

NodeKind kindOfExtensionNode(cmark_node* node) {
  if (hasType(node, "table")) return NodeKind::table;
  if (hasType(node, "table_row") || hasType(node, "table_header")) return NodeKind::tableRow;
  if (hasType(node, "table_cell")) return NodeKind::tableCell;
  if (hasType(node, "strikethrough")) return NodeKind::strikethrough;
  return NodeKind::other;
}

}  // namespace

NodeKind kindOf(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT:
      return NodeKind::document;
    case CMARK_NODE_BLOCK_QUOTE:
      return NodeKind::blockQuote;
    case CMARK_NODE_LIST:
      return NodeKind::list;
    case CMARK_NODE_ITEM:
      // Items claimed by the tasklist extension become task items; all others stay plain items.
      return cmark_node_get_syntax_extension(node) == gfmSyntaxes().tasklist ? NodeKind::taskItem
                                                                             : NodeKind::item;
    case CMARK_NODE_CODE_BLOCK:
      return isMathBlock(node) ? NodeKind::mathBlock : NodeKind::codeBlock;
    case CMARK_NODE_HTML_BLOCK:
      return NodeKind::htmlBlock;
    case CMARK_NODE_PARAGRAPH:
      return NodeKind::paragraph;
    case CMARK_NODE_HEADING:
      return NodeKind::heading;
    case CMARK_NODE_THEMATIC_BREAK:
      return NodeKind::thematicBreak;
    case CMARK_NODE_TEXT:
      return NodeKind::text;
    case CMARK_NODE_SOFTBREAK:
      return NodeKind::softBreak;
    case CMARK_NODE_LINEBREAK:
      return NodeKind::lineBreak;
    case CMARK_NODE_CODE:
      // Inline code with a math style becomes display or text math; otherwise it stays code.
      if (const auto style = inlineMathStyle(node)) {
        return *style == MathStyle::display ? NodeKind::displayMath : NodeKind::textMath;
      }
      return NodeKind::code;
    case CMARK_NODE_HTML_INLINE:
      return NodeKind::htmlInline;
    case CMARK_NODE_EMPH:
      return NodeKind::emphasis;
    case CMARK_NODE_STRONG:
      return NodeKind::strong;
    case CMARK_NODE_LINK:
      return NodeKind::link;
    case CMARK_NODE_IMAGE:
      return NodeKind::image;
    default:
      // Extension nodes have types outside the core enumeration, so they are told apart by name.
      return kindOfExtensionNode(node);
  }
}

Document Document::parse(std::string_view markdown) {
  // The parser, declared after the lock, is freed before the lock is released. The tree returned
  // by cmark_parser_finish stays with the Document.
  const std::lock_guard lock(parseMutex());
  const Parser parser = newParser();
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  return Document(cmark_parser_finish(parser.get()));
}

}  // namespace tessel::markdown
