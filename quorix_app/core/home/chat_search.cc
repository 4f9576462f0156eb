#include "quorix_app/core/home/chat_search.h"

#include <glib.h>

#include <memory>

#include "quorix_app/core/chat/chat_markdown.h"

namespace quorix::home {
namespace {

// Unicode-aware, so a query in capitals finds words with accents too.
std::string lowerCase(const std::string& text) {
  gchar* lowered = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(lowered);
  g_free(lowered);
  return result;
}

std::string messagesText(const chat::ChatHistory& chat) {
  std::string text;
  for (const chat::ChatHistoryItem& item : *chat.items) {
    if (!text.empty()) text += '\n';
    text += chat::toMarkdown(item);
  }
  return text;
}

bool matches(const chat::ChatHistory& chat, const std::string& loweredQuery) {
  if (chat.name && lowerCase(*chat.name).find(loweredQuery) != std::string::npos) return true;
  return lowerCase(messagesText(chat)).find(loweredQuery) != std::string::npos;
}

}  // namespace

std::vector<chat::ChatHistory> snapshotChats(const ChatMap& chats) {
  std::vector<chat::ChatHistory> copies;
  copies.reserve(chats.size());
  for (const auto& [id, chat] : chats.entries()) {
    chat::ChatHistory copy = *chat;
    copy.items = std::make_shared<chat::ChatItems>(*chat->items);
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::vector<chat::ChatHistory> searchChats(std::vector<chat::ChatHistory> chats,
                                           const std::string& query) {
  std::vector<chat::ChatHistory> found;
  if (query.empty()) return found;
  const std::string lowered = lowerCase(query);
  for (chat::ChatHistory& chat : chats) {
    if (matches(chat, lowered)) found.push_back(std::move(chat));
  }
  return found;
}

}  // namespace quorix::home
