/*
 * Turns a chat's stored history into Markdown. The whole-chat form walks a pinned snapshot of the
 * items and writes each message's role sign on its own line, then the message. A message's pieces
 * are joined by line breaks: text passes through unchanged, and images and audio become links
 * labelled with the message id that point at the raw value.
 */
#include "quorix_app/core/chat/chat_markdown.h"

#include "quorix_app/data/store/stores.h"

namespace quorix::chat {
namespace {

// The user's sign is read from the avatar setting on each call, so a changed setting shows in the
// next conversion; the other roles have fixed emoji.
std::string roleSign(ChatRole role) {
  switch (role) {
    case ChatRole::user:
      return store::Stores::setting().avatar().fetch();
    case ChatRole::assist:
      return "\U0001F916";
    case ChatRole::system:
      return "\u2699\uFE0F";
    case ChatRole::tool:
      return "\U0001F6E0\uFE0F";
  }
  return {};
}

// A link named `name` to `target`, after `opening` ("[" or "![").
std::string link(std::string_view opening, std::string_view name, std::string_view target) {
  return std::string(opening).append(name).append("](").append(target).append(")");
}

}  // namespace

std::string toMarkdown(ChatContentType type, std::string_view raw, std::string_view itemId) {
  switch (type) {
    case ChatContentType::text:
      return std::string(raw);
    case ChatContentType::audio:
      return link("[", itemId, raw);
    case ChatContentType::image:
      return link("![", itemId, raw);
  }
  return {};
}

std::string toMarkdown(const ChatHistoryItem& item) {
  std::string markdown;
  for (const ChatContent& piece : item.content) {
    // Comparing addresses puts a break only between pieces: pieces A and B give "A\nB", with
    // nothing before or after.
    if (&piece != &item.content.front()) markdown += '\n';
    markdown += toMarkdown(piece.type, piece.raw, item.id);
  }
  return markdown;
}

std::string toMarkdown(const ChatHistory& chat) {
  std::string markdown;
  const auto items = chat.items.pin();
  for (const ChatHistoryItem& item : *items) {
    markdown += roleSign(item.role) + "\n" + toMarkdown(item) + "\n";
  }
  return markdown;
}

}  // namespace quorix::chat
