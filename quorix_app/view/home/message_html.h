#pragma once

#include <functional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/view/transcript/transcript_view.h"

namespace quorix::view {

// The page's address for an image source.
using ImageUrl = std::function<std::string(const std::string& source)>;

// What an answer shows besides its pieces; none unless asked, as in the share picture.
struct AnswerExtras {
  // The model's thinking, as a section above the answer that can be folded.
  bool reasoning = false;
  // The tokens it used, in a small grey line below it.
  bool usage = false;
  // The answer is still arriving: thinking that has not ended yet shows open, with the
  // seconds counting.
  bool inProgress = false;
};

// The body of `item` as safe HTML for the transcript: text pieces as Markdown, images as
// cards at the addresses `imageUrl` gives, audio as compact cards; a tool message as its
// Markdown on one line.
std::string messageHtml(const chat::ChatHistoryItem& item, const ImageUrl& imageUrl,
                        const AnswerExtras& extras = {});

// A message's block without a body: its id, its role's look, and whether it is one grey line.
TranscriptBlock roleBlock(const chat::ChatHistoryItem& item);

// A colour 0xAARRGGBB as CSS.
std::string cssColor(uint32_t argb);

}  // namespace quorix::view
