/*
 * Maps between the SupportedLocale enum and locale codes through two arrays laid out in the enum's
 * order, so an enum value cast to an index finds its name. Table loaders use it to test a locale
 * by language and to pick its table, with zh_TW the one entry chosen by country.
 */
#include "tessel/l10n/supported_locales.h"

#include <array>
#include <optional>
#include <string>

#include "tessel/error/error.h"

namespace tessel::l10n {
namespace {

using enum SupportedLocale;

// Both arrays must keep the enum's order, because localeName and byLanguage index them by
// position.
constexpr std::array<SupportedLocale, supportedLocaleCount> kLocales = {de, en, es, fr, id, ja,  nl,
                                                                        pt, ru, tr, uk, zh, zhTw};

constexpr std::array<std::string_view, supportedLocaleCount> kNames = {
    "de", "en", "es", "fr", "id", "ja", "nl", "pt", "ru", "tr", "uk", "zh", "zh_TW"};

std::optional<SupportedLocale> byLanguage(std::string_view language) {
  // zh_TW shares its language with zh, so only the first twelve are looked at.
  for (std::size_t i = 0; i + 1 < kNames.size(); ++i) {
    if (kNames[i] == language) return kLocales[i];
  }
  return std::nullopt;
}

}  // namespace

std::span<const SupportedLocale, supportedLocaleCount> allSupportedLocales() { return kLocales; }

std::string_view localeName(SupportedLocale locale) {
  return kNames[static_cast<std::size_t>(locale)];
}

const std::vector<Locale>& supportedLocales() {
  // Built once, on the first call. fromSetting splits "zh_TW" into language zh and country TW, so
  // it resolves apart from plain zh.
  static const std::vector<Locale> locales = [] {
    std::vector<Locale> all;
    all.reserve(kNames.size());
    for (const auto name : kNames) all.push_back(Locale::fromSetting(name));
    return all;
  }();
  return locales;
}

bool isSupported(const Locale& locale) { return byLanguage(locale.languageCode()).has_value(); }

// zh_HK, for example, falls through to the zh table, and de_AT to de.
SupportedLocale tableLocaleFor(const Locale& locale, std::string_view tableName) {
  if (locale.languageCode() == "zh" && locale.countryCode() == "TW") return zhTw;
  if (const auto found = byLanguage(locale.languageCode())) return *found;
  throw Error(std::string(tableName) + ".delegate failed to load unsupported locale \"" +
              locale.toString() +
              "\". This is likely an issue with the localizations generation tool. Please file "
              "an issue on GitHub with a reproducible sample app and the gen-l10n "
              "configuration that was used.");
}

}  // namespace tessel::l10n
