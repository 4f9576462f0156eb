#pragma once

#include <string>
#include <string_view>

namespace tessel::l10n {

// A language with optional script and country. Codes are kept canonical (deprecated
// subtags replaced), so two locales compare equal when their canonical codes do.
class Locale {
 public:
  explicit Locale(std::string_view languageCode, std::string_view countryCode = {},
                  std::string_view scriptCode = {});

  // The `locale` setting's form: "zh" or "zh_TW".
  static Locale fromSetting(std::string_view setting);

  const std::string& languageCode() const { return languageCode_; }
  const std::string& scriptCode() const { return scriptCode_; }
  const std::string& countryCode() const { return countryCode_; }

  // The codes joined by "_": "en", "zh_TW", "zh_Hant_TW".
  std::string toString() const;

  bool operator==(const Locale&) const = default;

 private:
  std::string languageCode_;
  std::string scriptCode_;
  std::string countryCode_;
};

std::string_view canonicalLanguageCode(std::string_view code);
std::string_view canonicalCountryCode(std::string_view code);

}  // namespace tessel::l10n
