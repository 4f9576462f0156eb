#pragma once

#include <string>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/store/value.h"

namespace quorix::import {

// The error text for an export whose structure is not the expected one.
inline constexpr const char* patternMatchingError = "Pattern matching error";

// One chat per element that is an object and converts; the others are dropped, so one bad
// conversation never costs the rest of the import.
template <class Convert>
std::vector<chat::ChatHistory> convertEach(const tessel::store::List& elements, Convert convert) {
  std::vector<chat::ChatHistory> chats;
  for (const tessel::store::Value& element : elements) {
    if (!element.is<tessel::store::Map>()) continue;
    try {
      chats.push_back(convert(element));
    } catch (const tessel::Error&) {
    }
  }
  return chats;
}

// Runs a whole-document conversion on a worker; a large export never stalls the window.
template <std::vector<chat::ChatHistory> (*fromDocument)(std::string_view)>
tessel::Task<std::vector<chat::ChatHistory>> fromDocumentOnWorker(std::string text) {
  co_return co_await tessel::onWorker([text = std::move(text)] { return fromDocument(text); });
}

}  // namespace quorix::import
