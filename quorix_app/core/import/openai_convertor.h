#pragma once

#include <string>
#include <string_view>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::import {

// Converts OpenAI's conversations export.
class OpenAIConvertor {
 public:
  // One conversation to one new chat: the branch the person last saw, from the root down to
  // "current_node" (the first child at each fork when it names none); throws when the
  // conversation has not the expected shape.
  static chat::ChatHistory toChatHistory(const tessel::store::Value& conversation);

  // The chats of a whole export document; throws when the document is not one. The export
  // holds no pictures, so `imageDir` is unused.
  static ImportReport fromDocument(std::string_view text, const std::string& imageDir = {});
  // `fromDocument` on a worker.
  static tessel::Task<ImportReport> fromDocumentOnWorker(std::string text);
};

}  // namespace quorix::import
