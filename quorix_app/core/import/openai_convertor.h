#pragma once

#include <string>
#include <string_view>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"
#include "tessel/json/padded_text.h"
#include "tessel/store/value.h"

namespace quorix::import {

// Converts OpenAI's conversations export.
class OpenAIConvertor {
 public:
  // One conversation to one new chat: the branch the person last saw, from the root down to
  // "current_node" (the first child at each fork when it names none); throws when the
  // conversation has not the expected shape.
  static chat::ChatHistory toChatHistory(const tessel::store::Value& conversation);

  // The chats of a whole export document; throws when the document is not one. The document
  // is read as it streams by, one conversation's tree at a time, so an export of hundreds of
  // megabytes is never held twice. The export holds no pictures, so `imageDir` is unused.
  static ImportReport fromText(const tessel::json::PaddedText& text,
                               const std::string& imageDir = {});
  static ImportReport fromDocument(std::string_view text);
  // The chats of the export file at `path`, read on a worker.
  static tessel::Task<ImportReport> fromFileOnWorker(std::string path);
};

}  // namespace quorix::import
