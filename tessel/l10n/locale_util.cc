/*
 * Picks the locale to use. A set `locale` setting replaces the system list outright. Resolution
 * needs exact equality, so [fr_CA, de] against supported fr and de yields de.
 */
#include "tessel/l10n/locale_util.h"

#include <algorithm>

namespace tessel::l10n {

std::vector<Locale> LocaleUtil::preferredLocales(std::string_view setting,
                                                 std::vector<Locale> systemLocales) {
  if (setting.empty()) return systemLocales;
  return {Locale::fromSetting(setting)};
}

Locale LocaleUtil::resolve(const std::optional<std::vector<Locale>>& preferred,
                           std::span<const Locale> supported) {
  if (preferred) {
    for (const auto& locale : *preferred) {
      if (std::ranges::find(supported, locale) != supported.end()) return locale;
    }
  }
  return Locale("en");
}

}  // namespace tessel::l10n
