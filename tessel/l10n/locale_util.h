#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tessel/l10n/locale.h"

namespace tessel::l10n {

struct LocaleUtil {
  // The locales to resolve: the `locale` setting's alone when it is set, else the system's.
  static std::vector<Locale> preferredLocales(std::string_view setting,
                                              std::vector<Locale> systemLocales);

  // The first preferred locale equal (language, script and country) to a supported one;
  // English when there is no list or nothing matches.
  static Locale resolve(const std::optional<std::vector<Locale>>& preferred,
                        std::span<const Locale> supported);
};

}  // namespace tessel::l10n
