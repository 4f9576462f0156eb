#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"

namespace quorix::import {

// A picture taken out of an export: its bytes go to `path` once the person accepts the import.
struct PendingImage {
  std::string path;
  std::string bytes;
};

// What a conversion found, and what it could not take and why, so the confirmation can say
// exactly what an import will store.
struct ImportReport {
  std::vector<chat::ChatHistory> chats;
  std::vector<PendingImage> images;
  // One line per dropped conversation or unreadable picture: "<title or position>: <cause>".
  std::vector<std::string> skipped;

  size_t messageCount() const {
    size_t count = 0;
    for (const chat::ChatHistory& chat : chats) count += chat.items->size();
    return count;
  }
};

}  // namespace quorix::import
