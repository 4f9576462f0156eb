#pragma once

#include <cmark-gfm.h>

#include <memory>
#include <string_view>

namespace tessel::markdown {

// What a node of the tree is, the extensions' nodes included.
enum class NodeKind {
  document,
  blockQuote,
  list,
  item,
  taskItem,
  codeBlock,
  htmlBlock,
  paragraph,
  heading,
  thematicBreak,
  mathBlock,
  table,
  tableRow,
  tableCell,
  text,
  softBreak,
  lineBreak,
  code,
  htmlInline,
  emphasis,
  strong,
  strikethrough,
  link,
  image,
  textMath,
  displayMath,
  other,
};

NodeKind kindOf(cmark_node* node);

// A parsed Markdown text: GitHub-flavoured Markdown (tables, strikethrough, autolinks, task
// lists) with our LaTeX and emoji syntaxes tried first, LaTeX blocks before the others.
// Invalid UTF-8 reads as replacement characters.
class Document {
 public:
  static Document parse(std::string_view markdown);

  cmark_node* root() const { return root_.get(); }

 private:
  struct FreeNode {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
  };
  explicit Document(cmark_node* root) : root_(root) {}

  std::unique_ptr<cmark_node, FreeNode> root_;
};

enum class Visit { children, skipChildren };

// Visits the tree under `root` depth first, without recursion: a document may nest thousands of
// levels deep. `visitor.enter(node)` comes for every node and answers whether to visit its
// children; `visitor.exit(node)` follows the children of every node that may have some.
template <class Visitor>
void walk(cmark_node* root, Visitor& visitor) {
  const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(root),
                                                                     &cmark_iter_free);
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (event == CMARK_EVENT_EXIT) {
      visitor.exit(node);
    } else if (visitor.enter(node) == Visit::skipChildren) {
      cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
    }
  }
}

}  // namespace tessel::markdown
