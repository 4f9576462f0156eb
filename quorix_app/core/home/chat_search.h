#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorix_app/core/home/chat_hits.h"
#include "quorix_app/core/home/chat_map.h"
#include "tessel/async/task.h"
#include "tessel/store/box.h"

// Finding chats by name or message text.
namespace quorix::home {

// One chat's part of a search's result.
struct ChatFound {
  store::ChatRef chat;
  // Where the chat stands in the list the search was given.
  size_t order = 0;
  bool byName = false;
  // Its first messages that hold the query.
  std::vector<SearchHit> hits;
};

// What a search reads: the chats of the list, for their names and their order, and the box
// file their messages are stored in.
struct SearchScope {
  std::vector<store::ChatRef> chats;
  std::string boxPath;
  std::string boxName;
  std::shared_ptr<const tessel::store::BoxCipher> cipher;
  // Completes once what was written before the search began is in the file.
  tessel::Task<void> written;
};

// Takes the list's chats (no message is copied) and the history box's pending writes; quick
// enough for the UI thread.
SearchScope searchScope(const ChatMap& chats, tessel::store::Box& history);

// Found chats as they come, and how much of the file was read (0 to 1).
using OnFound = std::function<void(std::vector<ChatFound> found, double progress)>;

// Streams to `onFound`, on the caller's loop, every chat whose name or messages' Markdown
// holds `query` ignoring case; nothing for an empty query. Names are read from the list,
// messages from the file where they lie, on every thread of the worker pool. Completes when
// the whole file was read, after the last call; dropping the task stops the workers within a
// range of rows, and `onFound` is not called again. A row that does not open is skipped.
tessel::Task<void> searchChats(SearchScope scope, std::string query, OnFound onFound);

}  // namespace quorix::home
