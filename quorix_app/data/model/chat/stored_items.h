#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/store/stored_entries.h"
#include "tessel/store/value.h"

namespace quorix::chat {

struct ChatHistoryItem;
using ChatItems = std::vector<ChatHistoryItem>;

// Where a stored chat's messages are, and what the chat list shows of them while they are
// not in memory.
class StoredItems {
 public:
  StoredItems(std::shared_ptr<const tessel::store::StoredEntries> box, std::string chatId,
              size_t count, std::optional<tessel::store::DateTime> lastCreatedAt);

  size_t count() const { return count_; }
  std::optional<tessel::store::DateTime> lastCreatedAt() const;
  // The messages as the chat's row holds them now; on any thread. Throws tessel::Error when
  // the row is gone or does not read.
  ChatItems read() const;

 private:
  std::shared_ptr<const tessel::store::StoredEntries> box_;
  std::string chatId_;
  size_t count_;
  int64_t lastCreatedAtMicros_;
};

}  // namespace quorix::chat
