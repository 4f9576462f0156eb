#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/markup_checks.h"
#include "tessel/markdown/markdown.h"

// Whatever a model answers, the transcript gets only our own elements and safe links, and a
// label gets markup it can parse.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  if (tessel::testing::unsafeHtmlProblem(tessel::markdown::toHtml(markdown))) __builtin_trap();
  if (tessel::testing::labelMarkupProblem(tessel::markdown::toPango(markdown))) __builtin_trap();
  return 0;
}
