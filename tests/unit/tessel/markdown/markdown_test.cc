/*
 * Table-driven checks of the two markdown renderers: toHtml must match exact HTML output, and
 * toPango must match exact label markup that the labelMarkupProblem checker also accepts. Each
 * suite pins one feature area: inline and block math, emoji shortcodes, code, link and HTML
 * safety, links, and GitHub extensions. A final mixed document is checked only through the two
 * problem checkers, not against fixed text.
 */
#include "tessel/markdown/markdown.h"

#include <gtest/gtest.h>

#include <string>

#include "support/markup_checks.h"

namespace tessel::markdown {
namespace {

// One HTML rendering case: a readable name for failure output, the markdown input and the exact
// expected HTML.
struct Case {
  const char* name;
  std::string markdown;
  std::string html;
};

// gtest calls PrintTo to show a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ToHtml : public ::testing::TestWithParam<Case> {};

// The markdown is streamed on failure so that multi-line inputs can be read.
TEST_P(ToHtml, RendersTheDocument) {
  EXPECT_EQ(toHtml(GetParam().markdown), GetParam().html) << GetParam().markdown;
}

// A single dollar or \( opens inline math only when its closer is followed by a space, end of text
// or punctuation, full-width punctuation included; a following letter leaves the text literal. The
// closer must match the opener's length, so "$$x$ y" keeps one "$" and renders "x" inline.
// Formulas are trimmed, HTML-escaped and never parsed as emphasis, and an empty one renders
// nothing. An unclosed "$" never swallows later math, and code spans always win.
INSTANTIATE_TEST_SUITE_P(
    InlineMath, ToHtml,
    ::testing::Values(
        Case{"dollars followed by punctuation", "$x$, and",
             "<p><span class=\"math-inline\">x</span>, and</p>\n"},
        Case{"no closing dollar followed by space or punctuation", "$5 and $6",
             "<p>$5 and $6</p>\n"},
        Case{"doubled dollars alone", "$$\\int$$",
             "<p><span class=\"math-display\">\\int</span></p>\n"},
        Case{"parentheses followed by a full stop", "\\(a+b\\).",
             "<p><span class=\"math-inline\">a+b</span>.</p>\n"},
        Case{"parentheses followed by a letter", "\\(a+b\\)x", "<p>(a+b)x</p>\n"},
        Case{"full-width punctuation follows", "$x$。",
             "<p><span class=\"math-inline\">x</span>。</p>\n"},
        Case{"formula trimmed", "$ x $ ", "<p><span class=\"math-inline\">x</span></p>\n"},
        Case{"an unclosed dollar leaves the next line alone", "$5 and\n$x$ y",
             "<p>$5 and\n<span class=\"math-inline\">x</span> y</p>\n"},
        Case{"an unclosed dollar leaves doubled dollars alone", "$5 and $$x$$ y",
             "<p>$5 and <span class=\"math-display\">x</span> y</p>\n"},
        Case{"escaped opening dollar", "\\$x$ y", "<p>$x$ y</p>\n"},
        Case{"escaped backslash before a parenthesis", "\\\\(a\\\\) b", "<p>\\(a\\) b</p>\n"},
        Case{"closing delimiter equals the opening one", "$$x$ y",
             "<p>$<span class=\"math-inline\">x</span> y</p>\n"},
        Case{"markup inside a formula stays TeX", "$a_1 * b_2 * c<d$ e",
             "<p><span class=\"math-inline\">a_1 * b_2 * c&lt;d</span> e</p>\n"},
        Case{"inside emphasis and beside text", "*see $x^2$ here*",
             "<p><em>see <span class=\"math-inline\">x^2</span> here</em></p>\n"},
        Case{"empty formula draws nothing", "\\( \\) end", "<p> end</p>\n"},
        Case{"never inside code", "`$x$` and `\\(y\\)`",
             "<p><code>$x$</code> and <code>\\(y\\)</code></p>\n"}));

// A line of "$$" or "$" opens a block whose lines are kept raw until a matching line. A whole line
// "\[...\]" is a one-line block and also closes a block that is still open. An unclosed block runs
// to the end, blank lines included. Blocks interrupt paragraphs and work in quotes and list items
// without making the list loose, an empty block renders nothing, text before \[ leaves plain
// escaped brackets, and fenced code wins.
INSTANTIATE_TEST_SUITE_P(
    MathBlocks, ToHtml,
    ::testing::Values(
        Case{"between doubled dollar lines, lines kept raw", "$$\na \\\\\n- b\n$$",
             "<div class=\"math-display\">a \\\\\n- b</div>\n"},
        Case{"between single dollar lines", "$\nx\n$", "<div class=\"math-display\">x</div>\n"},
        Case{"bracket line", "\\[x^2\\]", "<div class=\"math-display\">x^2</div>\n"},
        Case{"a bracket line ends an open block and is its own", "$$\na\n\\[b\\]\nc",
             "<div class=\"math-display\">a</div>\n<div class=\"math-display\">b</div>\n"
             "<p>c</p>\n"},
        Case{"unclosed block runs to the end", "$$\nx\n\ny",
             "<div class=\"math-display\">x\n\ny</div>\n"},
        Case{"interrupts a paragraph", "text\n$$\nx\n$$\nafter",
             "<p>text</p>\n<div class=\"math-display\">x</div>\n<p>after</p>\n"},
        Case{"inside a quote", "> $$\n> x\n> $$",
             "<blockquote>\n<div class=\"math-display\">x</div>\n</blockquote>\n"},
        Case{"in a list item, leaving the list tight", "- a\n  $$\n  x\n\n  y\n  $$\n- b",
             "<ul>\n<li>a<div class=\"math-display\">x\n\ny</div>\n</li>\n<li>b</li>\n</ul>\n"},
        Case{"empty block draws nothing", "$$\n\n$$\n", ""},
        Case{"text before brackets stays a paragraph", "see \\[x\\]", "<p>see [x]</p>\n"},
        Case{"never inside a fence", "```\n$$\nx\n$$\n```",
             "<pre><code>$$\nx\n$$\n</code></pre>\n"}));

// Shortcodes are replaced only for known, case-exact names. In ":nope:smile:" the colon closing
// the unknown "nope" is reused to open "smile", giving ":nope" followed by the emoji. Inline code
// and indented code keep the name as written.
INSTANTIATE_TEST_SUITE_P(
    Emoji, ToHtml,
    ::testing::Values(Case{"known name", ":smile: :+1: :thumbsup:", "<p>😄 👍 👍</p>\n"},
                      Case{"names are case-sensitive", ":Smile:", "<p>:Smile:</p>\n"},
                      Case{"unknown name stays", ":no_such_emoji: :", "<p>:no_such_emoji: :</p>\n"},
                      Case{"next to an unknown one", ":nope:smile:", "<p>:nope😄</p>\n"},
                      Case{"never inside code", "`:smile:`\n\n    :smile:",
                           "<p><code>:smile:</code></p>\n<pre><code>:smile:\n</code></pre>\n"}));

// Only the first word of a fence's info string becomes the language class, and only if it has
// allowed characters: "c++" passes, while a word containing a quote is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Code, ToHtml,
    ::testing::Values(Case{"fence with a language", "```dart\nvoid main() {}\n```",
                           "<pre><code class=\"language-dart\">void main() {}\n</code></pre>\n"},
                      Case{"fence without a language", "```\na < b\n```",
                           "<pre><code>a &lt; b\n</code></pre>\n"},
                      Case{"language is the first word", "```c++ title=x\n1\n```",
                           "<pre><code class=\"language-c++\">1\n</code></pre>\n"},
                      Case{"language with other characters is dropped", "```x\"onclick=\"y\n1\n```",
                           "<pre><code>1\n</code></pre>\n"},
                      Case{"inline code escaped", "`<b>`", "<p><code>&lt;b&gt;</code></p>\n"}));

// Raw HTML blocks and inline tags come out escaped, with an HTML block's lines joined by <br />.
// Links and autolinks with javascript (in any case), relative or data addresses render as their
// text alone. A double quote in an address is percent-encoded and an apostrophe becomes &#x27;, so
// the href attribute stays closed.
INSTANTIATE_TEST_SUITE_P(
    Safety, ToHtml,
    ::testing::Values(Case{"script block shows as text", "<script>alert(1)</script>",
                           "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n"},
                      Case{"html block keeps its lines", "<div>\na\n</div>",
                           "<p>&lt;div&gt;<br />\na<br />\n&lt;/div&gt;</p>\n"},
                      Case{"inline html shows as text", "a <img src=x onerror=y> b",
                           "<p>a &lt;img src=x onerror=y&gt; b</p>\n"},
                      Case{"javascript link is its text", "[a](javascript:alert(1))", "<p>a</p>\n"},
                      Case{"scheme compared without case", "[a](JavaScript:alert(1))",
                           "<p>a</p>\n"},
                      Case{"relative link is its text", "[a](/etc/passwd)", "<p>a</p>\n"},
                      Case{"javascript autolink is its text", "<javascript:alert(1)>",
                           "<p>javascript:alert(1)</p>\n"},
                      Case{"quotes in an address cannot leave the attribute",
                           "[a](<https://x.org/\"onmouseover='y'>)",
                           "<p><a href=\"https://x.org/%22onmouseover=&#x27;y&#x27;\">a</a></p>\n"},
                      Case{"image of a data address is its text",
                           "![cat](data:image/png;base64,AAAA)", "<p>cat</p>\n"}));

INSTANTIATE_TEST_SUITE_P(
    Links, ToHtml,
    ::testing::Values(
        Case{"https with a title", "[a](https://x.org/?q=1&r=2 \"T <i>\")",
             "<p><a href=\"https://x.org/?q=1&amp;r=2\" title=\"T &lt;i&gt;\">a</a></p>\n"},
        Case{"mailto", "[me](mailto:me@x.org)", "<p><a href=\"mailto:me@x.org\">me</a></p>\n"},
        Case{"autolinks", "<http://x.org> www.y.org",
             "<p><a href=\"http://x.org\">http://x.org</a> "
             "<a href=\"http://www.y.org\">www.y.org</a></p>\n"},
        Case{"image becomes a link to its address", "![a *cat*](https://x.org/c.png)",
             "<p><a href=\"https://x.org/c.png\">a cat</a></p>\n"},
        Case{"image without text shows its address", "![](https://x.org/c.png)",
             "<p><a href=\"https://x.org/c.png\">https://x.org/c.png</a></p>\n"},
        Case{"links do not nest", "[www.x.org and <https://z.org>](https://y.org)",
             "<p><a href=\"https://y.org\">www.x.org and https://z.org</a></p>\n"},
        Case{"image inside a link is its text", "[![cat](https://x.org/c.png)](https://y.org)",
             "<p><a href=\"https://y.org\">cat</a></p>\n"}));

// Task items get disabled checkboxes, table alignment goes onto every cell of its column (math
// still renders inside cells), an ordered list keeps its starting number as start, and a byte that
// is not valid UTF-8 becomes the replacement character.
INSTANTIATE_TEST_SUITE_P(
    GitHubFlavour, ToHtml,
    ::testing::Values(
        Case{"strikethrough", "~~gone~~", "<p><del>gone</del></p>\n"},
        Case{"task list", "- [ ] todo\n- [x] done",
             "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\" /> "
             "todo</li>\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\" "
             "checked=\"\" /> done</li>\n</ul>\n"},
        Case{"table with alignment", "| a | b |\n|:-|-:|\n| 1 | $x$ |",
             "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n"
             "</tr>\n</thead>\n<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td align=\"right\">"
             "<span class=\"math-inline\">x</span></td>\n</tr>\n</tbody>\n</table>\n"},
        Case{"ordered list from three", "3. a\n4. b",
             "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>\n"},
        Case{"heading and rule", "## T\n\n---", "<h2>T</h2>\n<hr />\n"},
        Case{"invalid UTF-8 becomes replacement characters", "a\xff b",
             "<p>a\xEF\xBF\xBD b</p>\n"}));

// One label markup case: a name, the markdown input and the exact expected markup.
struct PangoCase {
  const char* name;
  std::string markdown;
  std::string markup;
};

void PrintTo(const PangoCase& c, std::ostream* out) { *out << c.name; }

class ToPango : public ::testing::TestWithParam<PangoCase> {};

// Each result must equal the expected markup and must also pass labelMarkupProblem, which returns
// nullopt when it finds nothing wrong.
TEST_P(ToPango, RendersLabelMarkup) {
  const std::string markup = toPango(GetParam().markdown);
  EXPECT_EQ(markup, GetParam().markup) << GetParam().markdown;
  EXPECT_EQ(testing::labelMarkupProblem(markup), std::nullopt) << markup;
}

// Inline styles map to b, i, s and tt, with code and math both shown as tt. All five XML special
// characters are escaped. Blocks are separated by one blank line and a heading becomes a large
// bold span. Bullets, numbers and ballot boxes mark list items, nested ones indented four spaces.
// Links follow the same scheme rule as HTML, raw HTML shows as text, and table cells are joined by
// a vertical bar with the header row bold.
INSTANTIATE_TEST_SUITE_P(
    Documents, ToPango,
    ::testing::Values(
        PangoCase{"inline styles", "**b** *i* ~~s~~ `c<d` $x<y$ :smile:",
                  "<b>b</b> <i>i</i> <s>s</s> <tt>c&lt;d</tt> <tt>x&lt;y</tt> 😄"},
        PangoCase{"text escaped", "a & b < c \"d\" 'e'",
                  "a &amp; b &lt; c &quot;d&quot; &apos;e&apos;"},
        PangoCase{"blocks separated by a blank line", "# Title\n\npara\n\n```sh\nls\n```",
                  "<span size=\"x-large\" weight=\"bold\">Title</span>\n\npara\n\n<tt>ls</tt>"},
        PangoCase{"lists with bullets, numbers and depth", "- a\n- b\n  1. c\n  2. d\n\nafter",
                  "• a\n• b\n    1. c\n    2. d\n\nafter"},
        PangoCase{"task items", "- [x] done\n- [ ] todo", "☑ done\n☐ todo"},
        PangoCase{"math block as its TeX", "$$\na<b\n$$", "<tt>a&lt;b</tt>"},
        PangoCase{
            "links under the same rule",
            "[ok](https://x.org/?a=1&b=2) [no](javascript:alert(1)) ![i](http://x/i.png)",
            "<a href=\"https://x.org/?a=1&amp;b=2\">ok</a> no <a href=\"http://x/i.png\">i</a>"},
        PangoCase{"raw html as text", "<b>x</b>\n\n<div>", "&lt;b&gt;x&lt;/b&gt;\n\n&lt;div&gt;"},
        PangoCase{"table rows", "| a | b |\n|---|---|\n| 1 | 2 |", "<b>a │ b</b>\n1 │ 2"}));

// The document mixes every construct with nesting, raw HTML, a hard line break and a control
// character, so the renderers are checked for output that stays well formed, not for exact text.
TEST(ToPangoMarkup, AMixedDocumentParsesAsLabelMarkup) {
  const std::string document =
      "# Heading with `code` & <html>\n\n"
      "> quoted **bold _nested_** and a [link](https://x.org \"t\")\n\n"
      "1. one\n2. two\n   - [x] task with $x^2$\n\n"
      "| h | i |\n|---|:-:|\n| ~~s~~ | ![img](https://x.org/i.png) |\n\n"
      "$$\n\\frac{a}{b} < c\n$$\n\n"
      "```c\nint main() { return a < b && c; }\n```\n\n"
      "<script>x</script>\n\n---\n\nline  \nbreak :tada: \x01 control";
  const std::string markup = toPango(document);
  EXPECT_EQ(testing::labelMarkupProblem(markup), std::nullopt) << markup;
  // The same document rendered to HTML must also pass the unsafe-HTML checker.
  EXPECT_EQ(testing::unsafeHtmlProblem(toHtml(document)), std::nullopt);
}

}  // namespace
}  // namespace tessel::markdown
