/*
 * Turns locale codes into a canonical Locale: deprecated language and country subtags are swapped
 * for their preferred forms through small lookup tables, the codes are stored as owned strings,
 * and a Locale prints back in the underscore-joined setting form.
 */
#include "tessel/l10n/locale.h"

#include <array>
#include <utility>

namespace tessel::l10n {
namespace {

using Replacement = std::pair<std::string_view, std::string_view>;

// Deprecated two-letter language subtags and deprecated region subtags, with their preferred
// values from the IANA subtag registry. Setting values and system locales use these forms.
constexpr std::array kDeprecatedLanguages = {
    Replacement{"in", "id"}, Replacement{"iw", "he"}, Replacement{"ji", "yi"},
    Replacement{"jw", "jv"}, Replacement{"mo", "ro"},
};

constexpr std::array kDeprecatedCountries = {
    Replacement{"BU", "MM"}, Replacement{"DD", "DE"}, Replacement{"FX", "FR"},
    Replacement{"TP", "TL"}, Replacement{"YD", "YE"}, Replacement{"ZR", "CD"},
};

// Searches the table in order and returns an unlisted code unchanged, so "iw" gives "he" while
// "en" gives "en". The view points either into the table's literals or into the argument itself.
template <std::size_t N>
std::string_view replaced(const std::array<Replacement, N>& table, std::string_view code) {
  for (const auto& [deprecated, preferred] : table) {
    if (code == deprecated) return preferred;
  }
  return code;
}

}  // namespace

std::string_view canonicalLanguageCode(std::string_view code) {
  return replaced(kDeprecatedLanguages, code);
}

std::string_view canonicalCountryCode(std::string_view code) {
  return replaced(kDeprecatedCountries, code);
}

// Only language and country are made canonical; the script is kept as given. Each view is copied
// into a member, so the arguments need not outlive the Locale.
Locale::Locale(std::string_view languageCode, std::string_view countryCode,
               std::string_view scriptCode)
    : languageCode_(canonicalLanguageCode(languageCode)),
      scriptCode_(scriptCode),
      countryCode_(canonicalCountryCode(countryCode)) {}

Locale Locale::fromSetting(std::string_view setting) {
  const auto split = setting.find('_');
  if (split == std::string_view::npos) return Locale(setting);
  return Locale(setting.substr(0, split), setting.substr(split + 1));
}

std::string Locale::toString() const {
  std::string text = languageCode_;
  for (const auto* code : {&scriptCode_, &countryCode_}) {
    if (!code->empty()) text += "_" + *code;
  }
  return text;
}

}  // namespace tessel::l10n
