#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::import {

// Converts the browser-storage export of the "ChatGPT Next Web" application.
class GPTNextConvertor {
 public:
  // One session entry to one new chat; throws when the entry has not the expected shape.
  static chat::ChatHistory toChatHistory(const tessel::store::Value& entry);
  // A message time such as "2024/3/9 14:05:59" in local time, out-of-range fields carrying
  // over; none when the date or the time has not three parts. Throws for a text without a
  // space or a part that is not an integer.
  static std::optional<tessel::store::DateTime> parseDate(std::string_view text);

  // The chats of a whole export document; throws when the document is not one.
  static std::vector<chat::ChatHistory> fromDocument(std::string_view text);
  // `fromDocument` on a worker.
  static tessel::Task<std::vector<chat::ChatHistory>> fromDocumentOnWorker(std::string text);
};

}  // namespace quorix::import
