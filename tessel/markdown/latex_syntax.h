#pragma once

#include <cmark-gfm-extension_api.h>

#include <optional>
#include <string_view>

namespace tessel::markdown {

// Whether `node` is a formula block: a block of its own lines, in display style. Formula
// blocks are fenced code blocks of this syntax's own, so that the parser takes their lines
// raw and lists around them stay tight, as around any fence.
bool isMathBlock(cmark_node* node);

// How an inline formula is drawn. Inline formulas are code nodes marked with their style,
// since table cells and other containers take only the library's own inline types.
enum class MathStyle { text, display };
std::optional<MathStyle> inlineMathStyle(cmark_node* node);

// The inline and block LaTeX syntaxes as one parser extension.
cmark_syntax_extension* latexSyntax();

// Which characters a backslash escapes for a parser using latexSyntax(): every ASCII
// punctuation character except "(", so that "\(" reaches the inline syntax.
int isEscapable(char c);

// The formula of an inline formula or a formula block, trimmed.
std::string_view formulaOf(cmark_node* math);

}  // namespace tessel::markdown
