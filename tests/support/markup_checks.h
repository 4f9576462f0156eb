#pragma once

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::testing {

// What is wrong with `markup` as a GtkLabel would take it, or none. GtkLabel takes <a href>
// links out of the markup before Pango parses the rest, so they are taken out here too.
inline std::optional<std::string> labelMarkupProblem(std::string_view markup) {
  std::string withoutLinks;
  for (size_t at = 0; at < markup.size();) {
    if (markup.substr(at).starts_with("<a href=\"")) {
      const size_t end = markup.find("\">", at);
      if (end == std::string_view::npos) return "an unterminated link";
      at = end + 2;
    } else if (markup.substr(at).starts_with("</a>")) {
      at += 4;
    } else {
      withoutLinks += markup[at++];
    }
  }
  GError* error = nullptr;
  if (pango_parse_markup(withoutLinks.c_str(), -1, 0, nullptr, nullptr, nullptr, &error)) {
    return std::nullopt;
  }
  std::string problem = error->message;
  g_error_free(error);
  return problem;
}

// What in `html` the transcript page must not get, or none: an element outside the set the
// renderer writes, or a link to anything but http, https or mailto.
inline std::optional<std::string> unsafeHtmlProblem(std::string_view html) {
  static constexpr std::array<std::string_view, 28> allowedTags = {
      "p",     "br", "hr", "em", "strong", "del", "code",  "pre", "blockquote", "ul",
      "ol",    "li", "h1", "h2", "h3",     "h4",  "h5",    "h6",  "table",      "thead",
      "tbody", "tr", "th", "td", "span",   "div", "input", "a"};
  for (size_t open = html.find('<'); open != std::string_view::npos;
       open = html.find('<', open + 1)) {
    const size_t nameStart = open + (html.substr(open + 1).starts_with("/") ? 2 : 1);
    const size_t nameEnd = html.find_first_of(" />", nameStart);
    if (nameEnd == std::string_view::npos) return "a tag without an end";
    const std::string_view name = html.substr(nameStart, nameEnd - nameStart);
    if (std::ranges::find(allowedTags, name) == allowedTags.end()) {
      return "an element <" + std::string(name) + ">";
    }
    if (name == "a" && nameStart == open + 1) {
      const std::string_view attributes = html.substr(nameEnd, html.find('>', nameEnd) - nameEnd);
      std::string scheme(attributes.substr(0, attributes.find(':') + 1));
      std::ranges::transform(scheme, scheme.begin(), [](char c) { return g_ascii_tolower(c); });
      const bool allowed =
          scheme == " href=\"http:" || scheme == " href=\"https:" || scheme == " href=\"mailto:";
      if (!allowed) return "a link with" + std::string(attributes);
    }
  }
  return std::nullopt;
}

}  // namespace tessel::testing
