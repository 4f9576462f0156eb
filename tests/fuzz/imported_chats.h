#pragma once

#include <cstdlib>

#include "quorix_app/core/import/import_report.h"

namespace quorix::import {

// What every import must hand back, whatever the document: messages of one text piece, then
// only pictures, each of which has its bytes waiting to be written.
inline void checkImported(const ImportReport& report) {
  size_t pictures = 0;
  for (const chat::ChatHistory& chat : report.chats) {
    if (chat.id.empty()) std::abort();
    for (const chat::ChatHistoryItem& item : *chat.items) {
      if (item.content.empty() || item.content[0].type != chat::ChatContentType::text ||
          item.toolCalls || item.id.empty()) {
        std::abort();
      }
      for (size_t i = 1; i < item.content.size(); ++i) {
        if (item.content[i].type != chat::ChatContentType::image) std::abort();
        ++pictures;
      }
    }
  }
  if (pictures != report.images.size()) std::abort();
}

}  // namespace quorix::import
