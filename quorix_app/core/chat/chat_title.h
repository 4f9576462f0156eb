#pragma once

#include <string>
#include <string_view>

#include "quorix_app/data/model/chat/chat_config.h"
#include "tessel/async/task.h"

namespace quorix::chat {

struct ChatTitleUtil {
  // The prompt that asks for a title when the profile has none of its own.
  static const std::string& defaultPrompt();
  // A model's answer made fit to be a chat's name.
  static std::string prettify(std::string text);
};

// Names chat `chatId` after its first message, asking the model of `config`.
tessel::Task<void> genChatTitle(std::string chatId, ChatConfig config);

}  // namespace quorix::chat
