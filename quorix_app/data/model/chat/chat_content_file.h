#pragma once

#include <optional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"

namespace quorix::chat {

// The local file a piece's `raw` names, by path or file URL; none for an address or a file
// URL that does not decode.
std::optional<std::string> localPathOf(const std::string& raw);

// The app's own file that an image or audio piece's `raw` names: a path or file URL whose
// plain name lies directly in one of the folders the app keeps pictures, audio and
// attachments in. None for an address, or for a path anywhere else, which a chat that came
// from a backup, a sync or an import may name.
std::optional<std::string> appFileOf(const std::string& raw);

// Deletes the file an image or audio piece refers to: the app's own file, or one held by
// the account's file service. Text pieces have none; a path outside the app's folders is
// refused.
tessel::Task<void> deleteFile(ChatContent piece);

}  // namespace quorix::chat
