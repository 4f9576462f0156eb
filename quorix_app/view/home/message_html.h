#pragma once

#include <functional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/view/transcript/transcript_view.h"

namespace quorix::view {

// The page's address for an image source.
using ImageUrl = std::function<std::string(const std::string& source)>;

// The body of `item` as safe HTML for the transcript: text pieces as Markdown, images as
// cards at the addresses `imageUrl` gives, audio as compact cards; a tool message as its
// Markdown on one line.
std::string messageHtml(const chat::ChatHistoryItem& item, const ImageUrl& imageUrl);

// A message's block without a body: its id, its role's look, and whether it is one grey line.
TranscriptBlock roleBlock(const chat::ChatHistoryItem& item);

// A colour 0xAARRGGBB as CSS.
std::string cssColor(uint32_t argb);

}  // namespace quorix::view
