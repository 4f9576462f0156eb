#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/imported_chats.h"
#include "quorix_app/core/import/gpt_next_convertor.h"
#include "tessel/error/error.h"

// A document is converted or refused with an error; nothing else may happen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    quorix::import::checkImported(quorix::import::GPTNextConvertor::fromDocument(
        std::string_view(reinterpret_cast<const char*>(data), size), "/img"));
  } catch (const tessel::Error&) {
  }
  return 0;
}
