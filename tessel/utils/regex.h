#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// A compiled PCRE2 pattern (ECMAScript-like syntax). Matching stops at PCRE2's match limit,
// so a pattern that would run away fails the match instead of freezing the app.
class Regex {
 public:
  // Fails with an Error naming the pattern and PCRE2's reason when it does not compile.
  explicit Regex(std::string_view pattern);

  // Whether the pattern matches anywhere inside `text`; false when the limit is hit.
  bool search(std::string_view text) const { return find(text).has_value(); }
  // Where the first match inside `text` begins, in bytes; none when there is none.
  std::optional<size_t> find(std::string_view text) const;

 private:
  struct Compiled;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tessel
