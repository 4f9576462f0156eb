#include "tessel/l10n/plural.h"

#include <array>

namespace tessel::l10n {
namespace {

using enum PluralCategory;

// The CLDR cardinal rules of the supported languages, restricted to whole numbers.
enum class Rule {
  otherOnly,         // ja, zh, id: no plural forms
  oneForOne,         // en, de, nl, es, tr: 1 is one
  oneForZeroAndOne,  // fr, pt: 0 and 1 are one
  eastSlavic,        // ru, uk: one, few and many by the last two digits
};

constexpr std::array<Rule, supportedLocaleCount> kRules = {
    Rule::oneForOne,         // de
    Rule::oneForOne,         // en
    Rule::oneForOne,         // es
    Rule::oneForZeroAndOne,  // fr
    Rule::otherOnly,         // id
    Rule::otherOnly,         // ja
    Rule::oneForOne,         // nl
    Rule::oneForZeroAndOne,  // pt
    Rule::eastSlavic,        // ru
    Rule::oneForOne,         // tr
    Rule::eastSlavic,        // uk
    Rule::otherOnly,         // zh
    Rule::otherOnly,         // zh_TW
};

constexpr std::array kOtherOnly = {other};
constexpr std::array kOneOther = {one, other};
// Russian and Ukrainian keep "other" for fractions, which counts never are.
constexpr std::array kEastSlavic = {one, few, many, other};

Rule ruleOf(SupportedLocale locale) { return kRules[static_cast<std::size_t>(locale)]; }

PluralCategory eastSlavic(std::uint64_t n) {
  const auto lastDigit = n % 10;
  const auto lastTwo = n % 100;
  if (lastDigit == 1 && lastTwo != 11) return one;
  if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14)) return few;
  return many;
}

}  // namespace

PluralCategory pluralCategory(SupportedLocale locale, std::int64_t count) {
  // Two's complement negation stays exact for the smallest int64 in unsigned arithmetic.
  const auto n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  switch (ruleOf(locale)) {
    case Rule::otherOnly: return other;
    case Rule::oneForOne: return n == 1 ? one : other;
    case Rule::oneForZeroAndOne: return n <= 1 ? one : other;
    case Rule::eastSlavic: return eastSlavic(n);
  }
  return other;
}

std::span<const PluralCategory> pluralCategories(SupportedLocale locale) {
  switch (ruleOf(locale)) {
    case Rule::otherOnly: return kOtherOnly;
    case Rule::oneForOne:
    case Rule::oneForZeroAndOne: return kOneOther;
    case Rule::eastSlavic: return kEastSlavic;
  }
  return kOtherOnly;
}

}  // namespace tessel::l10n
