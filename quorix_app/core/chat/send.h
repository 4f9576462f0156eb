#pragma once

#include <exception>
#include <optional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"

// The one send path: a user's message in, the model's answer streamed into the chat.
namespace quorix::chat {

// Nothing arrived for the answer `item`: no text and no thinking.
bool isEmptyAnswer(const ChatHistoryItem& item);
// Whether the current profile can reach a service; says what is missing when not.
bool validChatCfg();
// The input bar's send action for chat `chatId`.
tessel::Task<void> onCreateRequest(std::string chatId);
// Sends `text` (and the image at `image`) in chat `chatId`; completes when the answer ends.
tessel::Task<void> onCreateText(std::string chatId, std::string text,
                                std::optional<std::string> image);
// A message's replay action: asks first.
tessel::Task<void> onTapReplay(std::string chatId, ChatHistoryItem item);
// Sends `item` again in place of itself and everything after it.
tessel::Task<void> onReplay(std::string chatId, ChatHistoryItem item);
// The stop action: ends the chat's send, closing its request, its running tool and its
// question; an answer keeps what arrived, and every tool call is answered.
void onStopStreamSub(const std::string& chatId);
// Shows a failure of the send path in the chat as an error block.
void onErr(const std::exception_ptr& error, const std::string& chatId, const std::string& tag);

}  // namespace quorix::chat
