#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "quorix_app/data/model/chat/chat_history.h"

namespace quorix::chat {

// Registers the stored forms of the chat and profile records under their fixed type ids
// 0 to 10. Field indices and type ids never change; retired indices are never reused.
void registerRecordAdapters();

// A chat's messages as its record stores them, and back. Decoding throws
// tessel::store::DecodeError for bytes that are not such messages.
std::string encodeItems(const ChatItems& items);
ChatItems decodeItems(std::string_view encoded);

// A piece of an encoded message, read where it lies.
struct PieceView {
  ChatContentType type;
  std::string_view raw;
  // The id of the message it belongs to.
  std::string_view itemId;
};

// Whether `test` holds for a piece of the encoded messages, tried in order; builds no message.
bool anyPiece(std::string_view encoded, const std::function<bool(const PieceView&)>& test);

}  // namespace quorix::chat
