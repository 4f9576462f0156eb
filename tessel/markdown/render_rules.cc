/*
 * Decides how cmark-gfm Markdown nodes become output. It settles which link and image addresses
 * may become links and how such an address is escaped. It also finds which language a fenced code
 * block names and what text an image stands for. linkHref filters an address by its scheme and
 * then escapes it. LinkNesting wraps that filter for a renderer that walks links in document
 * order, calling enter and exit in pairs so that only the outermost allowed link opens.
 */
#include "tessel/markdown/render_rules.h"

#include <algorithm>

#include "tessel/markdown/document.h"
#include "tessel/markdown/latex_syntax.h"

namespace tessel::markdown {
namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower;
}

// The scheme that `url` begins with, in lower case; empty for a relative address.
std::string schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAsciiAlpha(url[0])) return {};
  const std::string_view scheme = url.substr(0, colon);
  const bool valid = std::ranges::all_of(scheme, [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '.' || c == '-';
  });
  return valid ? lowerAscii(scheme) : std::string();
}

bool isSafeInHref(char c) {
  static constexpr std::string_view punctuation = "-_.+!*(),%#@?=;:/$~&'";
  return isAsciiAlpha(c) || isAsciiDigit(c) || punctuation.find(c) != std::string_view::npos;
}

// Percent-encodes what may not stand in an address as written and escapes the rest for a
// quoted attribute, of HTML and of Pango markup alike.
std::string escapeHref(std::string_view url) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string href;
  href.reserve(url.size());
  for (const char c : url) {
    if (c == '&') {
      href += "&amp;";
    } else if (c == '\'') {
      href += "&#x27;";
    } else if (isSafeInHref(c)) {
      href += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      href += '%';
      href += hexDigits[byte >> 4];
      href += hexDigits[byte & 0xF];
    }
  }
  return href;
}

}  // namespace

std::optional<std::string> linkHref(cmark_node* linkOrImage) {
  const std::string_view url = cmark_node_get_url(linkOrImage);
  const std::string scheme = schemeOf(url);
  // A relative address has an empty scheme and so is refused here too.
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return std::nullopt;
  return escapeHref(url);
}

std::optional<std::string> LinkNesting::enter(cmark_node* link) {
  // While a link is open, an inner link's address is not even looked up; the inner link is
  // recorded as not opened.
  auto href = anyOpen_ ? std::nullopt : linkHref(link);
  opened_.push_back(href.has_value());
  anyOpen_ = anyOpen_ || href;
  return href;
}

// Must pair with an earlier enter on the same object. At most one entry is true at a time, so
// closing that one clears anyOpen_.
bool LinkNesting::exit() {
  const bool opened = opened_.back();
  opened_.pop_back();
  if (opened) anyOpen_ = false;
  return opened;
}

std::optional<std::string> LinkNesting::imageHref(cmark_node* image) const {
  return anyOpen_ ? std::nullopt : linkHref(image);
}

std::string_view codeLanguage(cmark_node* codeBlock) {
  const std::string_view info = cmark_node_get_fence_info(codeBlock);
  // "c++ linenos" gives "c++". An empty info string gives an empty word, which passes all_of and
  // comes back empty. The view points into the node's info string.
  const std::string_view word = info.substr(0, info.find_first_of(" \t"));
  static constexpr std::string_view punctuation = "_+.#-";
  const bool valid = std::ranges::all_of(word, [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || punctuation.find(c) != std::string_view::npos;
  });
  return valid ? word : std::string_view();
}

std::string imageText(cmark_node* image) {
  // Gathers the literal text of every descendant in document order. Returning Visit::children lets
  // the walk reach text nested in emphasis or links.
  struct Collector {
    std::string text;
    Visit enter(cmark_node* node) {
      switch (kindOf(node)) {
        case NodeKind::text:
        case NodeKind::code:
        case NodeKind::htmlInline:
          text += cmark_node_get_literal(node);
          break;
        case NodeKind::textMath:
        case NodeKind::displayMath:
          text += formulaOf(node);
          break;
        case NodeKind::softBreak:
        case NodeKind::lineBreak:
          text += ' ';
          break;
        default:
          break;
      }
      return Visit::children;
    }
    void exit(cmark_node*) {}
  } collector;
  walk(image, collector);
  return collector.text.empty() ? std::string(cmark_node_get_url(image)) : collector.text;
}

}  // namespace tessel::markdown
