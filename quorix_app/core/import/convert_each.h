#pragma once

#include <string>
#include <string_view>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/store/value.h"

namespace quorix::import {

// The error text for an export whose structure is not the expected one.
inline constexpr const char* patternMatchingError = "Pattern matching error";

// One chat per element that converts; each one that does not is named in the report with its
// cause, so one bad conversation never costs the rest of the import nor goes unnoticed.
// `titleKey` names the member that titles an element in the person's eyes.
template <class Convert>
void convertEach(const tessel::store::List& elements, std::string_view titleKey,
                 ImportReport& report, Convert convert) {
  for (size_t index = 0; index < elements.size(); ++index) {
    const tessel::store::Value& element = elements[index];
    const tessel::store::Value* title = element.find(titleKey);
    const std::string label = title && title->is<std::string>() && !title->as<std::string>().empty()
                                  ? title->as<std::string>()
                                  : "#" + std::to_string(index + 1);
    if (!element.is<tessel::store::Map>()) {
      report.skipped.push_back(label + ": " + patternMatchingError);
      continue;
    }
    try {
      report.chats.push_back(convert(element, report));
    } catch (const tessel::Error& error) {
      report.skipped.push_back(label + ": " + error.what());
    }
  }
}

// Runs a whole-document conversion on a worker; a large export never stalls the window.
template <ImportReport (*fromDocument)(std::string_view, const std::string&)>
tessel::Task<ImportReport> fromDocumentOnWorker(std::string text, std::string imageDir) {
  co_return co_await tessel::onWorker([text = std::move(text), imageDir = std::move(imageDir)] {
    return fromDocument(text, imageDir);
  });
}

}  // namespace quorix::import
