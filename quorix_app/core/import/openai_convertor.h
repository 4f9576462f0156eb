#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::import {

// Converts OpenAI's conversations export.
class OpenAIConvertor {
 public:
  // One conversation to one new chat, following the first child of each node from the root;
  // throws when the conversation has not the expected shape.
  static chat::ChatHistory toChatHistory(const tessel::store::Value& conversation);

  // The chats of a whole export document; throws when the document is not one.
  static std::vector<chat::ChatHistory> fromDocument(std::string_view text);
  // `fromDocument` on a worker.
  static tessel::Task<std::vector<chat::ChatHistory>> fromDocumentOnWorker(std::string text);
};

}  // namespace quorix::import
