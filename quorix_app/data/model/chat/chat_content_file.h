#pragma once

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"

namespace quorix::chat {

// Deletes the file an image or audio piece refers to: a local file, or one held by the
// account's file service. Text pieces have none.
tessel::Task<void> deleteFile(ChatContent piece);

}  // namespace quorix::chat
