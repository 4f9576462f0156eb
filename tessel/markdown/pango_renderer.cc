/*
 * Renders a parsed document as Pango markup for labels by walking its tree with PangoRenderer.
 * Blocks become runs of text separated by newlines rather than elements. startBlock and endBlock
 * share the separate_ flag, so a separator is written only between blocks and never before the
 * first. A stack of open lists supplies item numbers and indentation depth. Text goes through
 * GLib's markup escaping, and link addresses come from LinkNesting as in the HTML renderer.
 */
#include "tessel/markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "tessel/markdown/document.h"
#include "tessel/markdown/latex_syntax.h"
#include "tessel/markdown/render_rules.h"

namespace tessel::markdown {
namespace {

// g_markup_escape_text returns a newly allocated string; the unique_ptr frees it with g_free after
// it is appended to markup.
void appendEscaped(std::string& markup, std::string_view text) {
  const std::unique_ptr<char, decltype(&g_free)> escaped(
      g_markup_escape_text(text.data(), static_cast<gssize>(text.size())), &g_free);
  markup += escaped.get();
}

// Pango size names for heading levels: levels 1 and 2 get their own sizes, and every deeper level
// gets "larger".
std::string_view headingSize(int level) {
  switch (level) {
    case 1:
      return "x-large";
    case 2:
      return "large";
    default:
      return "larger";
  }
}

// Blocks are separated by a blank line, list items by a line break; list items are
// indented by their depth and start with their bullet or number.
class PangoRenderer {
 public:
  std::string markup;

  Visit enter(cmark_node* node) {
    switch (kindOf(node)) {
      case NodeKind::blockQuote:
        startBlock();
        markup += "<i>";
        break;
      case NodeKind::list:
        startBlock();
        lists_.push_back({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                          cmark_node_get_list_start(node)});
        break;
      case NodeKind::item:
      case NodeKind::taskItem:
        startItem(node);
        break;
      case NodeKind::codeBlock:
        monospaceBlock(cmark_node_get_literal(node));
        break;
      case NodeKind::htmlBlock:
        textBlock(cmark_node_get_literal(node));
        break;
      case NodeKind::paragraph:
        startBlock();
        break;
      case NodeKind::heading:
        startBlock();
        markup += "<span size=\"";
        markup += headingSize(cmark_node_get_heading_level(node));
        markup += "\" weight=\"bold\">";
        break;
      case NodeKind::thematicBreak:
        textBlock("――――――――――");
        break;
      case NodeKind::mathBlock:
        // An empty formula writes nothing, not even an empty block.
        if (!formulaOf(node).empty()) monospaceBlock(formulaOf(node));
        break;
      case NodeKind::table:
        startBlock();
        break;
      case NodeKind::tableRow:
        // Rows are separated by a newline and cells by a vertical bar, written before each row or
        // cell that has a previous sibling, so nothing trails the last one.
        if (cmark_node_previous(node)) markup += '\n';
        if (cmark_gfm_extensions_get_table_row_is_header(node)) markup += "<b>";
        break;
      case NodeKind::tableCell:
        if (cmark_node_previous(node)) markup += " │ ";
        break;
      case NodeKind::text:
      case NodeKind::htmlInline:
        appendEscaped(markup, cmark_node_get_literal(node));
        break;
      case NodeKind::softBreak:
        markup += ' ';
        break;
      case NodeKind::lineBreak:
        markup += '\n';
        break;
      case NodeKind::code:
        monospace(cmark_node_get_literal(node));
        break;
      case NodeKind::emphasis:
        markup += "<i>";
        break;
      case NodeKind::strong:
        markup += "<b>";
        break;
      case NodeKind::strikethrough:
        markup += "<s>";
        break;
      case NodeKind::link:
        openLink(node);
        break;
      case NodeKind::image:
        image(node);
        // The image writes its own text, so its children are skipped.
        return Visit::skipChildren;
      case NodeKind::textMath:
      case NodeKind::displayMath:
        if (!formulaOf(node).empty()) monospace(formulaOf(node));
        break;
      case NodeKind::document:
      case NodeKind::other:
        break;
    }
    return Visit::children;
  }

  void exit(cmark_node* node) {
    switch (kindOf(node)) {
      case NodeKind::blockQuote:
        markup += "</i>";
        endBlock();
        break;
      case NodeKind::list:
        lists_.pop_back();
        endBlock();
        break;
      case NodeKind::heading:
        markup += "</span>";
        endBlock();
        break;
      case NodeKind::item:
      case NodeKind::taskItem:
      case NodeKind::paragraph:
      case NodeKind::table:
        endBlock();
        break;
      case NodeKind::tableRow:
        if (cmark_gfm_extensions_get_table_row_is_header(node)) markup += "</b>";
        break;
      case NodeKind::emphasis:
        markup += "</i>";
        break;
      case NodeKind::strong:
        markup += "</b>";
        break;
      case NodeKind::strikethrough:
        markup += "</s>";
        break;
      case NodeKind::link:
        if (links_.exit()) markup += "</a>";
        break;
      default:
        break;
    }
  }

 private:
  // One open list: whether it is numbered, and the number its next item takes.
  struct List {
    bool ordered;
    int next;
  };

  // Separates a new block from the one before it, unless it is the first of its item.
  void startBlock() {
    if (!separate_) return;
    // Inside a list, blocks are separated by one line break; elsewhere they are separated by a
    // blank line.
    markup += lists_.empty() ? "\n\n" : "\n";
    separate_ = false;
  }
  void endBlock() { separate_ = true; }

  void indent() {
    // Depth starts at 1, so items of a top-level list are not indented, and each nested list adds
    // four spaces.
    for (size_t depth = 1; depth < lists_.size(); ++depth) markup += "    ";
  }

  void startItem(cmark_node* item) {
    startBlock();
    // Indents only when the item begins a line, as it does after a separator or at the very start
    // of the markup.
    if (markup.empty() || markup.back() == '\n') indent();
    if (kindOf(item) == NodeKind::taskItem) {
      markup += cmark_gfm_extensions_get_tasklist_item_checked(item) ? "☑ " : "☐ ";
    } else if (List& list = lists_.back(); list.ordered) {
      // list.next++ numbers items from the list's start: a list starting at 3 writes "3. ", then
      // "4. ".
      markup += std::to_string(list.next++) + ". ";
    } else {
      markup += "• ";
    }
  }

  void monospace(std::string_view text) {
    markup += "<tt>";
    appendEscaped(markup, text);
    markup += "</tt>";
  }

  void textBlock(std::string_view text) {
    startBlock();
    while (text.ends_with('\n')) text.remove_suffix(1);
    appendEscaped(markup, text);
    endBlock();
  }

  void monospaceBlock(std::string_view text) {
    startBlock();
    while (text.ends_with('\n')) text.remove_suffix(1);
    monospace(text);
    endBlock();
  }

  void openLink(cmark_node* link) {
    if (const auto href = links_.enter(link)) markup += "<a href=\"" + *href + "\">";
  }

  void image(cmark_node* image) {
    const auto href = links_.imageHref(image);
    if (href) markup += "<a href=\"" + *href + "\">";
    appendEscaped(markup, imageText(image));
    if (href) markup += "</a>";
  }

  std::vector<List> lists_;
  // Set when a block ends and cleared once startBlock writes the separator; it is false at the
  // start, so the first block gets no separator.
  bool separate_ = false;
  LinkNesting links_;
};

}  // namespace

std::string toPango(std::string_view markdown) {
  const Document document = Document::parse(markdown);
  PangoRenderer renderer;
  walk(document.root(), renderer);
  return std::move(renderer.markup);
}

}  // namespace tessel::markdown
