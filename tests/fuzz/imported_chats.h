#pragma once

#include <cstdlib>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"

namespace quorix::import {

// What every import must hand back, whatever the document: messages of one text piece each.
inline void checkImported(const std::vector<chat::ChatHistory>& chats) {
  for (const chat::ChatHistory& chat : chats) {
    if (!chat.items || chat.id.empty()) std::abort();
    for (const chat::ChatHistoryItem& item : *chat.items) {
      if (item.content.size() != 1 || item.content[0].type != chat::ChatContentType::text ||
          item.toolCalls || item.id.empty()) {
        std::abort();
      }
    }
  }
}

}  // namespace quorix::import
