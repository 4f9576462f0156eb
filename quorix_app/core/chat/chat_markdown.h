#pragma once

#include <string>
#include <string_view>

#include "quorix_app/data/model/chat/chat_history.h"

namespace quorix::chat {

// A message as Markdown: its pieces in order, one per line; images and audio as links
// named after the message.
std::string toMarkdown(const ChatHistoryItem& item);
// One piece of the message `itemId` as Markdown.
std::string toMarkdown(ChatContentType type, std::string_view raw, std::string_view itemId);
// A chat as Markdown: each message after the sign of its role. The user's sign is the
// avatar setting.
std::string toMarkdown(const ChatHistory& chat);

}  // namespace quorix::chat
