/*
 * `sharePageOf` turns a chat into a `SharePage` of blocks, one per readable message, with image
 * addresses handed out by an `ImageSources`. `drawSharePicture` first sets the fetch rule on those
 * sources, then builds the page and hands both to a `ShareRenderer` for the PNG.
 */
#include "quorix_app/view/home/share_picture.h"

#include "build_settings.h"
#include "quorix_app/core/chat/send.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/message_html.h"
#include "quorix_app/view/transcript/share_renderer.h"
#include "tessel/node/r_nodes.h"

namespace quorix::view {

SharePage sharePageOf(const chat::ChatHistory& chat, transcript_schemes::ImageSources& images) {
  // A missing or empty name falls back to the untitled text.
  const bool named = chat.name && !chat.name->empty();
  SharePage page{
      .title = named ? *chat.name : l10n::l10n.untitled(),
      .footer =
          l10n::l10n.shareFrom() + " Quorix v1.0." + std::to_string(build_settings::buildNumber),
      .dark = tessel::RNodes::dark().value(),
  };
  // `images` is captured by reference, so it must outlive every use of `imageUrl`.
  const ImageUrl imageUrl = [&images](const std::string& source) { return images.urlFor(source); };
  for (const chat::ChatHistoryItem& item : *chat.items) {
    // As in the chat view: the model's bare request to run tools is not for reading.
    if (item.toolCalls && chat::isEmptyAnswer(item)) continue;
    TranscriptBlock block = roleBlock(item);
    block.html = messageHtml(item, imageUrl);
    page.blocks.push_back(std::move(block));
  }
  return page;
}

tessel::Task<std::string> drawSharePicture(chat::ChatHistory chat,
                                           std::function<bool(const std::string&)> shownInChat) {
  // The same sources give the page its addresses and are passed to the renderer, so the fetch rule
  // is set before the page is built.
  auto images = std::make_shared<transcript_schemes::ImageSources>();
  images->setFetchRule([shownInChat = std::move(shownInChat)](const std::string& source) {
    // A source not starting with "http" is always allowed; a web image is allowed only when
    // `shownInChat` says so.
    return !source.starts_with("http") || shownInChat(source);
  });
  SharePage page = sharePageOf(chat, *images);
  ShareRenderer renderer(images);
  co_return co_await renderer.renderPng(std::move(page));
}

}  // namespace quorix::view
