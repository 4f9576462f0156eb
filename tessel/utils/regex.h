#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// What a match covered: the whole match and each capture group, as byte ranges of the text
// that was matched. A group that took no part in the match is none.
class RegexMatch {
 public:
  struct Span {
    size_t begin;
    size_t end;
  };

  RegexMatch(std::string_view text, std::vector<std::optional<Span>> spans)
      : text_(text), spans_(std::move(spans)) {}

  std::string_view whole() const { return *group(0); }
  size_t length() const { return spans_[0]->end - spans_[0]->begin; }
  // Group `index` (0 is the whole match); none when the group did not take part.
  std::optional<std::string_view> group(size_t index) const;

 private:
  std::string_view text_;
  std::vector<std::optional<Span>> spans_;
};

// A compiled PCRE2 pattern (ECMAScript-like syntax). Matching stops at PCRE2's match limit,
// so a pattern that would run away fails the match instead of freezing the app.
class Regex {
 public:
  enum class Mode { singleLine, multiLine };

  // Fails with an Error naming the pattern and PCRE2's reason when it does not compile. In
  // multi-line mode ^ and $ also match at line breaks.
  explicit Regex(std::string_view pattern, Mode mode = Mode::singleLine);

  // Whether the pattern matches anywhere inside `text`; false when the limit is hit.
  bool search(std::string_view text) const { return find(text).has_value(); }
  // Where the first match inside `text` begins, in bytes; none when there is none.
  std::optional<size_t> find(std::string_view text) const;
  // Whether text to match is known to be valid UTF-8 already. PCRE2 otherwise checks it
  // first, which is a pass over the whole text even when the match is short.
  enum class Utf8 { unchecked, valid };

  // The match that begins exactly at the start of `text`; none when there is none.
  std::optional<RegexMatch> matchPrefix(std::string_view text, Utf8 utf8 = Utf8::unchecked) const;

 private:
  struct Compiled;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tessel
