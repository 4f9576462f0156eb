#pragma once

#include <cmark-gfm-extension_api.h>

#include <string_view>

namespace tessel::markdown {

// The node types the LaTeX syntaxes add to the tree.
struct LatexNodeTypes {
  cmark_node_type textMath;     // inline, text style: $x$ or \(x\)
  cmark_node_type displayMath;  // inline, display style: $$x$$
  cmark_node_type mathBlock;    // a block of its own lines, display style
};
const LatexNodeTypes& latexNodeTypes();

// The inline and block LaTeX syntaxes as one parser extension.
cmark_syntax_extension* latexSyntax();

// Which characters a backslash escapes for a parser using latexSyntax(): every ASCII
// punctuation character except "(", so that "\(" reaches the inline syntax.
int isEscapable(char c);

// The formula of a node of one of latexNodeTypes(), trimmed; empty when there is none.
std::string_view formulaOf(cmark_node* math);

}  // namespace tessel::markdown
