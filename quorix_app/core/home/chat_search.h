#pragma once

#include <string>
#include <vector>

#include "quorix_app/core/home/chat_map.h"
#include "quorix_app/data/model/chat/chat_history.h"

// Finding chats by name or message text.
namespace quorix::home {

// Copies of the chats in display order, each with a message list of its own, so a worker
// can read them while the engine appends to the originals.
std::vector<chat::ChatHistory> snapshotChats(const ChatMap& chats);

// The chats whose name, or else whose messages as Markdown, contain `query` ignoring case,
// in their order; none for an empty query. Reads nothing but its arguments.
std::vector<chat::ChatHistory> searchChats(std::vector<chat::ChatHistory> chats,
                                           const std::string& query);

}  // namespace quorix::home
