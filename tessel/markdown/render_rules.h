#pragma once

#include <cmark-gfm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::markdown {

// The address of a link or image as an escaped attribute value, when it may become a link:
// only http, https and mailto addresses do; any other scheme, or a relative address, is
// shown as its text alone.
std::optional<std::string> linkHref(cmark_node* linkOrImage);

// Which links become elements: those with an allowed address that no open link contains,
// since links do not nest.
class LinkNesting {
 public:
  // The href to open `link` with, or none when it shows as its text alone.
  std::optional<std::string> enter(cmark_node* link);
  // Whether the link that ends here was opened as an element.
  bool exit();
  // The href an image inside the current links becomes a link with, or none.
  std::optional<std::string> imageHref(cmark_node* image) const;

 private:
  std::vector<bool> opened_;
  bool anyOpen_ = false;
};

// The language named by a code block's info string: its first word, when that word holds
// only letters, digits and _+.#- ; empty otherwise.
std::string_view codeLanguage(cmark_node* codeBlock);

// What an image shows in place of itself: the text of its description, or its address
// when the description is empty.
std::string imageText(cmark_node* image);

}  // namespace tessel::markdown
