#pragma once

#include <cmark-gfm.h>

#include <optional>
#include <string>
#include <string_view>

namespace tessel::markdown {

// The address of a link or image as an escaped attribute value, when it may become a link:
// only http, https and mailto addresses do; any other scheme, or a relative address, is
// shown as its text alone.
std::optional<std::string> linkHref(cmark_node* linkOrImage);

// The language named by a code block's info string: its first word, when that word holds
// only letters, digits and _+.#- ; empty otherwise.
std::string_view codeLanguage(cmark_node* codeBlock);

// What an image shows in place of itself: the text of its description, or its address
// when the description is empty.
std::string imageText(cmark_node* image);

}  // namespace tessel::markdown
