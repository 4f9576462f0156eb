#pragma once

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"

// What the chat view's per-message buttons do to a message of the chat on screen.
namespace quorix::home {

// Replaces the message's pieces by one text the user edits from its Markdown.
tessel::Task<void> onTapEditMsg(chat::ChatHistoryItem item);
// Removes the message after asking about it by its role sign and position ("🤖#3").
tessel::Task<void> onTapDelChatItem(chat::ChatHistoryItem item);
// Puts the message's Markdown on the clipboard.
tessel::Task<void> onTapCopyMsg(chat::ChatHistoryItem item);

}  // namespace quorix::home
