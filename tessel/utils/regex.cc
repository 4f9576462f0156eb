// Wraps PCRE2 in 8-bit code units with UTF mode. The constructor compiles the pattern, plus a
// match context carrying the match limit, into one shared `Compiled`, so copies of a Regex share
// them. Each search creates fresh match data sized from the pattern and runs pcre2_match. It then
// turns the offsets into a start position or a RegexMatch whose spans index into the searched
// text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "tessel/utils/regex.h"

#include <pcre2.h>

#include "tessel/error/error.h"

namespace tessel {
namespace {
// Far above what any sane pattern needs on a model name, far below a visible stall.
constexpr uint32_t matchLimit = 100000;

using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
}  // namespace

std::optional<std::string_view> RegexMatch::group(size_t index) const {
  // An out-of-range index and a group with no span both give none.
  if (index >= spans_.size() || !spans_[index]) return std::nullopt;
  return text_.substr(spans_[index]->begin, spans_[index]->end - spans_[index]->begin);
}

struct Regex::Compiled {
  // Takes ownership of both pointers and frees them on destruction.
  Compiled(pcre2_code* code, pcre2_match_context* context) : code(code), context(context) {}
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }

  // Runs the pattern on `text` with PCRE2 `options`; none when it does not match.
  MatchData match(std::string_view text, uint32_t options) const {
    // Created for each call, so no match state lives in the shared object.
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                   options, data.get(), context);
    // Any negative result, whether no match or an error such as hitting the match limit, is
    // treated as no match.
    if (result < 0) data.reset();
    return data;
  }

  pcre2_code* const code;
  pcre2_match_context* const context;
};

Regex::Regex(std::string_view pattern, Mode mode) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // UTF mode also makes a pattern that is not valid UTF-8 fail to compile.
  const uint32_t options = PCRE2_UTF | (mode == Mode::multiLine ? PCRE2_MULTILINE : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &errorCode, &errorOffset, nullptr);
  if (!code) {
    PCRE2_UCHAR reason[256];
    pcre2_get_error_message(errorCode, reason, sizeof reason);
    // errorOffset counts code units, that is bytes, into the pattern.
    throw Error("Invalid regular expression \"" + std::string(pattern) + "\" at " +
                std::to_string(errorOffset) + ": " + reinterpret_cast<const char*>(reason));
  }
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, matchLimit);
  compiled_ = std::make_shared<const Compiled>(code, context);
}

std::optional<size_t> Regex::find(std::string_view text) const {
  const MatchData match = compiled_->match(text, 0);
  if (!match) return std::nullopt;
  // Element 0 of the offsets vector is the start of the whole match.
  return static_cast<size_t>(pcre2_get_ovector_pointer(match.get())[0]);
}

std::optional<RegexMatch> Regex::matchPrefix(std::string_view text, Utf8 utf8) const {
  const MatchData match =
      compiled_->match(text, PCRE2_ANCHORED | (utf8 == Utf8::valid ? PCRE2_NO_UTF_CHECK : 0));
  if (!match) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  // One entry per pair of offsets: the whole match, then each capture group.
  std::vector<std::optional<RegexMatch::Span>> spans(pcre2_get_ovector_count(match.get()));
  for (size_t index = 0; index < spans.size(); ++index) {
    // A group that took no part has PCRE2_UNSET offsets; e.g. "(a)|(b)" matched on "b" leaves
    // group 1 as none.
    if (ovector[2 * index] != PCRE2_UNSET)
      spans[index] = {ovector[2 * index], ovector[2 * index + 1]};
  }
  // The result views `text`, which must outlive it.
  return RegexMatch(text, std::move(spans));
}

}  // namespace tessel
