#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "tessel/l10n/locale.h"

namespace tessel::l10n {

// The locales every string table exists in, in their supported order.
enum class SupportedLocale { de, en, es, fr, id, ja, nl, pt, ru, tr, uk, zh, zhTw };

inline constexpr std::size_t supportedLocaleCount = 13;

// Every supported locale, in order.
std::span<const SupportedLocale, supportedLocaleCount> allSupportedLocales();

// "de", ..., "zh_TW".
std::string_view localeName(SupportedLocale locale);

// The supported locales as locales, for resolving a preferred list against them.
const std::vector<Locale>& supportedLocales();

// The table loaders' test: the language is one the tables exist in; the country is ignored.
bool isSupported(const Locale& locale);

// The table for `locale`: zh_TW for Chinese in Taiwan, otherwise by language alone. Throws
// the loader error naming `tableName` for a language no table exists in.
SupportedLocale tableLocaleFor(const Locale& locale, std::string_view tableName);

}  // namespace tessel::l10n
