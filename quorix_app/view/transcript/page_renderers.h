#pragma once

#include <array>
#include <string_view>

// The scripts that typeset formulas and colour code are most of what the transcript page
// runs (1.1 MB to parse, some 17 MB in the web process), so a page is given each only
// when the first piece it draws arrives.
namespace quorix::view::page_renderers {

struct Renderer {
  // The bundled script.
  const char* script;
  // What the safe HTML of every piece it draws holds. Quotes in message text are entities,
  // so only the Markdown renderer's own elements can hold it.
  std::string_view marker;
};

inline constexpr std::array renderers{
    Renderer{"katex/katex.js", "class=\"math-"},
    Renderer{"highlight/highlight.js", "class=\"language-"},
};

}  // namespace quorix::view::page_renderers
