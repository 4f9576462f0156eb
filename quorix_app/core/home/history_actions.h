#pragma once

#include <string>

#include "tessel/async/task.h"

// Renaming and deleting chats from the history list and the input bar.
namespace quorix::home {

tessel::Task<void> onTapRenameChat(std::string chatId);
// Deletes, asking first unless the chat is empty, the user said so in the last 30 s, or
// the setting turns the question off.
tessel::Task<void> onTapDeleteChat(std::string chatId);
void onDeleteChat(const std::string& chatId);

}  // namespace quorix::home
