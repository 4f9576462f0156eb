#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"
#include "tessel/json/padded_text.h"
#include "tessel/store/value.h"

namespace quorix::import {

// Converts the browser-storage export of the "ChatGPT Next Web" application.
class GPTNextConvertor {
 public:
  // One session entry to one new chat; throws when the entry has not the expected shape.
  // Pictures in messages become image pieces under `imageDir`, their bytes added to `report`.
  static chat::ChatHistory toChatHistory(const tessel::store::Value& entry,
                                         const std::string& imageDir, ImportReport& report);
  // A message time in any of the forms browsers write; none when it cannot be read.
  static std::optional<tessel::store::DateTime> parseDate(std::string_view text);

  // The chats of a whole export document; throws when the document is not one.
  static ImportReport fromDocument(std::string_view text, const std::string& imageDir);
  static ImportReport fromText(const tessel::json::PaddedText& text, const std::string& imageDir);
  // The chats of the export file at `path`, read on a worker.
  static tessel::Task<ImportReport> fromFileOnWorker(std::string path, std::string imageDir);
};

}  // namespace quorix::import
