/*
 * Renders a parsed document to HTML by walking its tree with HtmlRenderer, whose enter and exit
 * calls append opening and closing tags to one string. Node kinds come from kindOf, so formula
 * blocks and inline formulas get their own elements even though they are code nodes underneath.
 * Text from every node, raw HTML included, passes through appendEscaped. Link and image addresses
 * come from LinkNesting, and exit writes </a> only when that same object reports that the matching
 * enter opened one. The inBody_ flag carries over from row to row, so that <tbody> is opened once
 * per table.
 */
#include "tessel/markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>

#include <string>

#include "tessel/markdown/document.h"
#include "tessel/markdown/latex_syntax.h"
#include "tessel/markdown/render_rules.h"

namespace tessel::markdown {
namespace {

// Appends text with the five characters that matter in element content and quoted attributes
// replaced by entities; every other byte, UTF-8 included, is copied as is.
void appendEscaped(std::string& html, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
}

// A paragraph directly inside an item of a tight list gets no <p> wrapper; enter and exit both
// ask, so the tags stay paired.
bool inTightList(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list && cmark_node_get_list_tight(list);
}

class HtmlRenderer {
 public:
  std::string html;

  Visit enter(cmark_node* node) {
    switch (kindOf(node)) {
      case NodeKind::blockQuote:
        html += "<blockquote>\n";
        break;
      case NodeKind::list:
        openList(node);
        break;
      case NodeKind::item:
        html += "<li>";
        break;
      case NodeKind::taskItem:
        openTaskItem(node);
        break;
      case NodeKind::codeBlock:
        codeBlock(node);
        break;
      case NodeKind::htmlBlock:
        rawHtmlBlock(node);
        break;
      case NodeKind::paragraph:
        if (!inTightList(node)) html += "<p>";
        break;
      case NodeKind::heading:
        heading(node, "");
        break;
      case NodeKind::thematicBreak:
        html += "<hr />\n";
        break;
      case NodeKind::mathBlock:
        math(node, "<div class=\"math-display\">", "</div>\n");
        break;
      case NodeKind::table:
        html += "<table>\n";
        break;
      case NodeKind::tableRow:
        openRow(node);
        break;
      case NodeKind::tableCell:
        openCell(node);
        break;
      case NodeKind::text:
      case NodeKind::htmlInline:
        appendEscaped(html, cmark_node_get_literal(node));
        break;
      case NodeKind::softBreak:
        html += '\n';
        break;
      case NodeKind::lineBreak:
        html += "<br />\n";
        break;
      case NodeKind::code:
        inlineCode(node);
        break;
      case NodeKind::emphasis:
        html += "<em>";
        break;
      case NodeKind::strong:
        html += "<strong>";
        break;
      case NodeKind::strikethrough:
        html += "<del>";
        break;
      case NodeKind::link:
        openLink(node);
        break;
      case NodeKind::image:
        image(node);
        // The image writes its own text, so its children are skipped; walk still calls exit for
        // it, which writes nothing for an image.
        return Visit::skipChildren;
      case NodeKind::textMath:
        math(node, "<span class=\"math-inline\">", "</span>");
        break;
      case NodeKind::displayMath:
        math(node, "<span class=\"math-display\">", "</span>");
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
        html += "</blockquote>\n";
        break;
      case NodeKind::list:
        html += cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? "</ol>\n" : "</ul>\n";
        break;
      case NodeKind::item:
      case NodeKind::taskItem:
        html += "</li>\n";
        break;
      case NodeKind::paragraph:
        if (!inTightList(node)) html += "</p>\n";
        break;
      case NodeKind::heading:
        heading(node, "/");
        break;
      case NodeKind::table:
        // A table with only a header row never opened <tbody>, so one is closed only if a body row
        // set inBody_; the flag is reset for the next table.
        if (inBody_) html += "</tbody>\n";
        inBody_ = false;
        html += "</table>\n";
        break;
      case NodeKind::tableRow:
        html += "</tr>\n";
        // Only the header row is wrapped in <thead>, so the <thead> closes right after that row.
        if (cmark_gfm_extensions_get_table_row_is_header(node)) html += "</thead>\n";
        break;
      case NodeKind::tableCell:
        html += isHeaderCell(node) ? "</th>\n" : "</td>\n";
        break;
      case NodeKind::emphasis:
        html += "</em>";
        break;
      case NodeKind::strong:
        html += "</strong>";
        break;
      case NodeKind::strikethrough:
        html += "</del>";
        break;
      case NodeKind::link:
        if (links_.exit()) html += "</a>";
        break;
      default:
        break;
    }
  }

 private:
  void openList(cmark_node* list) {
    if (cmark_node_get_list_type(list) != CMARK_ORDERED_LIST) {
      html += "<ul>\n";
      return;
    }
    const int start = cmark_node_get_list_start(list);
    // Start 1 is the HTML default; a list starting at 3 gives <ol start="3">.
    html += start == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(start) + "\">\n";
  }

  void openTaskItem(cmark_node* item) {
    html += "<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\"";
    if (cmark_gfm_extensions_get_tasklist_item_checked(item)) html += " checked=\"\"";
    html += " /> ";
  }

  void codeBlock(cmark_node* block) {
    const std::string_view language = codeLanguage(block);
    html += "<pre><code";
    if (!language.empty()) {
      html += " class=\"language-";
      html += language;
      html += '"';
    }
    html += '>';
    appendEscaped(html, cmark_node_get_literal(block));
    html += "</code></pre>\n";
  }

  // Raw HTML is shown as the text it is, line for line.
  void rawHtmlBlock(cmark_node* block) {
    std::string_view text = cmark_node_get_literal(block);
    while (text.ends_with('\n')) text.remove_suffix(1);
    html += "<p>";
    for (size_t lineStart = 0;;) {
      const size_t lineEnd = text.find('\n', lineStart);
      // When lineEnd is npos the length is huge and substr takes the rest; "a\nb" yields a, <br
      // />, b.
      appendEscaped(html, text.substr(lineStart, lineEnd - lineStart));
      if (lineEnd == std::string_view::npos) break;
      html += "<br />\n";
      lineStart = lineEnd + 1;
    }
    html += "</p>\n";
  }

  void heading(cmark_node* heading, std::string_view slash) {
    html += '<';
    html += slash;
    html += 'h';
    html += std::to_string(cmark_node_get_heading_level(heading));
    // Only the closing tag ends the line: a level 2 heading gets <h2> on enter and </h2> plus a
    // newline on exit.
    html += slash.empty() ? ">" : ">\n";
  }

  void math(cmark_node* node, std::string_view open, std::string_view close) {
    const std::string_view tex = formulaOf(node);
    // An empty formula produces no element at all.
    if (tex.empty()) return;
    html += open;
    appendEscaped(html, tex);
    html += close;
  }

  static bool isHeaderCell(cmark_node* cell) {
    return cmark_gfm_extensions_get_table_row_is_header(cmark_node_parent(cell));
  }

  void openRow(cmark_node* row) {
    if (cmark_gfm_extensions_get_table_row_is_header(row)) {
      html += "<thead>\n";
    } else if (!inBody_) {
      html += "<tbody>\n";
      inBody_ = true;
    }
    html += "<tr>\n";
  }

  void openCell(cmark_node* cell) {
    int column = 0;
    // The column index is the number of earlier sibling cells; the third cell of a row counts 2.
    for (cmark_node* before = cmark_node_previous(cell); before;
         before = cmark_node_previous(before)) {
      ++column;
    }
    cmark_node* table = cmark_node_parent(cmark_node_parent(cell));
    const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(table);
    // Alignments are read only for columns the table declares, so a row with extra cells gets no
    // align attribute. The alignment bytes 'l', 'c' and 'r' map to attributes, and anything else
    // maps to none.
    const bool known = alignments && column < cmark_gfm_extensions_get_table_columns(table);
    html += isHeaderCell(cell) ? "<th" : "<td";
    switch (known ? alignments[column] : 0) {
      case 'l':
        html += " align=\"left\"";
        break;
      case 'c':
        html += " align=\"center\"";
        break;
      case 'r':
        html += " align=\"right\"";
        break;
      default:
        break;
    }
    html += '>';
  }

  void inlineCode(cmark_node* code) {
    html += "<code>";
    appendEscaped(html, cmark_node_get_literal(code));
    html += "</code>";
  }

  void openLink(cmark_node* link) {
    const auto href = links_.enter(link);
    if (!href) return;
    html += "<a href=\"" + *href + '"';
    if (const std::string_view title = cmark_node_get_title(link); !title.empty()) {
      html += " title=\"";
      appendEscaped(html, title);
      html += '"';
    }
    html += '>';
  }

  // The page loads no remote content: an image is a link to its address, or its text
  // inside another link.
  void image(cmark_node* image) {
    const auto href = links_.imageHref(image);
    if (href) html += "<a href=\"" + *href + "\">";
    appendEscaped(html, imageText(image));
    if (href) html += "</a>";
  }

  // Whether a <tbody> is open in the current table; set by the first body row and cleared when the
  // table closes.
  bool inBody_ = false;
  LinkNesting links_;
};

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  appendEscaped(escaped, text);
  return escaped;
}

std::string toHtml(std::string_view markdown) {
  const Document document = Document::parse(markdown);
  HtmlRenderer renderer;
  // Reserves a quarter more than the input, since tags and entities make the HTML longer than the
  // Markdown.
  renderer.html.reserve(markdown.size() + markdown.size() / 4);
  walk(document.root(), renderer);
  return std::move(renderer.html);
}

}  // namespace tessel::markdown
