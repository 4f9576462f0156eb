#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tessel/error/error.h"
#include "tessel/sync/multistatus.h"

// A server's listing is read or refused with an error; nothing else may happen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    tessel::sync::parseMultistatus(text);
  } catch (const tessel::Error&) {
  }
  tessel::sync::hrefPath(text);
  return 0;
}
