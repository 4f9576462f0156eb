#define PCRE2_CODE_UNIT_WIDTH 8
#include "tessel/utils/regex.h"

#include <pcre2.h>

#include "tessel/error/error.h"

namespace tessel {
namespace {
// Far above what any sane pattern needs on a model name, far below a visible stall.
constexpr uint32_t matchLimit = 100000;
}  // namespace

struct Regex::Compiled {
  Compiled(pcre2_code* code, pcre2_match_context* context) : code(code), context(context) {}
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }

  pcre2_code* const code;
  pcre2_match_context* const context;
};

Regex::Regex(std::string_view pattern) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF, &errorCode, &errorOffset, nullptr);
  if (!code) {
    PCRE2_UCHAR reason[256];
    pcre2_get_error_message(errorCode, reason, sizeof reason);
    throw Error("Invalid regular expression \"" + std::string(pattern) + "\" at " +
                std::to_string(errorOffset) + ": " + reinterpret_cast<const char*>(reason));
  }
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, matchLimit);
  compiled_ = std::make_shared<const Compiled>(code, context);
}

std::optional<size_t> Regex::find(std::string_view text) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr), &pcre2_match_data_free);
  const int result = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                 text.size(), 0, 0, match.get(), compiled_->context);
  if (result < 0) return std::nullopt;
  return static_cast<size_t>(pcre2_get_ovector_pointer(match.get())[0]);
}

}  // namespace tessel
