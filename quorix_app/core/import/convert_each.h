#pragma once

#include <string>
#include <string_view>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/json/padded_text.h"
#include "tessel/store/value.h"

namespace quorix::import {

// The error text for an export whose structure is not the expected one.
inline constexpr const char* patternMatchingError = "Pattern matching error";

// One chat for `element`, the `index`th of the export, when it converts; when it does not, it
// is named in the report with its cause, so one bad conversation never costs the rest of the
// import nor goes unnoticed. `titleKey` names the member that titles an element in the
// person's eyes.
template <class Convert>
void convertOne(const tessel::store::Value& element, size_t index, std::string_view titleKey,
                ImportReport& report, Convert convert) {
  const tessel::store::Value* title = element.find(titleKey);
  const std::string label = title && title->is<std::string>() && !title->as<std::string>().empty()
                                ? title->as<std::string>()
                                : "#" + std::to_string(index + 1);
  if (!element.is<tessel::store::Map>()) {
    report.skipped.push_back(label + ": " + patternMatchingError);
    return;
  }
  try {
    report.chats.push_back(convert(element, report));
  } catch (const tessel::Error& error) {
    report.skipped.push_back(label + ": " + error.what());
  }
}

template <class Convert>
void convertEach(const tessel::store::List& elements, std::string_view titleKey,
                 ImportReport& report, Convert convert) {
  for (size_t index = 0; index < elements.size(); ++index) {
    convertOne(elements[index], index, titleKey, report, convert);
  }
}

// Reads the export file at `path` and converts it on a worker; a large export never stalls the
// window, and its text is held once, where the parser reads it.
template <ImportReport (*fromText)(const tessel::json::PaddedText&, const std::string&)>
tessel::Task<ImportReport> fromFileOnWorker(std::string path, std::string imageDir) {
  co_return co_await tessel::onWorker([path = std::move(path), imageDir = std::move(imageDir)] {
    return fromText(tessel::json::PaddedText::readFile(path), imageDir);
  });
}

}  // namespace quorix::import
