#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/home/chat_map.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"

// Finding chats by name or message text.
namespace quorix::home {

// The chats as a search reads them, in display order: each one's name and a pinned version
// of its messages, packed or not, which the engine's later changes leave alone. Taking it
// copies and unpacks no message, so it is quick enough for the UI thread.
struct ChatSnapshot {
  struct Searched {
    std::optional<std::string> name;
    chat::SharedItems::Pin items;
  };
  std::vector<store::ChatRef> chats;
  std::vector<Searched> searched;
};

ChatSnapshot snapshotChats(const ChatMap& chats);

// The chats whose name, or else whose messages' text (each message's Markdown, joined with
// line breaks), contain `query` ignoring case, in their order; none for an empty query. The
// chats are read on every thread of the worker pool; the result comes back on the caller's
// loop.
tessel::Task<std::vector<store::ChatRef>> searchChats(ChatSnapshot snapshot, std::string query);

}  // namespace quorix::home
