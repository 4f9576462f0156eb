/*
 * Gives a stored chat a handle to its messages. It keeps where the chat's row is and the count and
 * last time the chat list shows, and it reads the messages from the row only when read is called.
 */
#include "quorix_app/data/model/chat/stored_items.h"

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/error/error.h"

namespace quorix::chat {

StoredItems::StoredItems(std::shared_ptr<const tessel::store::StoredEntries> box,
                         std::string chatId, size_t count,
                         std::optional<tessel::store::DateTime> lastCreatedAt)
    : box_(std::move(box)),
      chatId_(std::move(chatId)),
      count_(count),
      lastCreatedAtMicros_(lastCreatedAt ? lastCreatedAt->micros : 0) {}

std::optional<tessel::store::DateTime> StoredItems::lastCreatedAt() const {
  // Only the count decides emptiness: with a count above zero but no time given, the micros are 0
  // and a time of 0 is returned.
  if (count_ == 0) return std::nullopt;
  return tessel::store::DateTime{lastCreatedAtMicros_};
}

ChatItems StoredItems::read() const {
  const std::optional<tessel::store::Value> stored = box_->read(chatId_);
  const auto chat = stored ? stored->recordAs<ChatHistory>() : nullptr;
  // An entry that is gone or is not a chat record both end here.
  if (!chat) throw tessel::Error("The messages of chat " + chatId_ + " are not stored");
  return std::move(chat->items.edit());
}

}  // namespace quorix::chat
