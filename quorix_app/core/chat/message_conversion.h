#pragma once

#include <optional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

// How stored chats become the messages of a chat-completions request.
namespace quorix::chat {

// A piece as a content part of a user message.
tessel::store::Value toOpenAI(const ChatContent& piece);
// The piece made sendable: a local image becomes a data URL.
tessel::Task<ChatContent> toApi(ChatContent piece);
// The app's own image file, by path or file URL, as a data URL; any other local path is
// refused; anything else unchanged.
tessel::Task<std::string> contentToApi(std::string raw);
// The file as "data:image/<type>;base64,...".
tessel::Task<std::string> fileBase64(std::string path);

// A message as the protocol's message. Without `asStr`, user text goes as plain text only
// for DeepSeek models.
tessel::store::Value toOpenAI(const ChatHistoryItem& item,
                              std::optional<bool> asStr = std::nullopt);
// The message with its images made sendable, as plain text where it can be. A tool's answer
// carries its pictures as image parts after its text, for `withToolPictures`.
tessel::Task<tessel::store::Value> toApi(ChatHistoryItem item);

// An answer of the current send as the next round's message: with its signed thinking,
// which services that check it want back across tool rounds.
tessel::store::Value toRoundMessage(const ChatHistoryItem& answer);

// The messages with every tool call of an assistant message answered right after it, by a
// note of no result where the chat holds none, and without answers to no call before them:
// the service refuses a request otherwise.
tessel::store::List answerEveryToolCall(tessel::store::List messages);

// Chat completions take no pictures in a tool message: the image parts `toApi` gives a tool's
// answer move to one user message after the round's answers, each call's pictures headed by
// the call they came from. The tool messages keep their text.
tessel::store::List withToolPictures(tessel::store::List messages);

// The context carried into the next request of `chat`, without the new message.
tessel::Task<tessel::store::List> historyCarried(ChatHistory chat);

}  // namespace quorix::chat
