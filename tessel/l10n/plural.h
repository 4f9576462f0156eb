#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tessel/l10n/supported_locales.h"

namespace tessel::l10n {

// The cardinal plural categories a text can have a form for, in the order tables store them.
enum class PluralCategory { one, few, many, other };

inline constexpr std::size_t pluralCategoryCount = 4;

// The category of the whole number `count` in `locale`, following the language's CLDR
// cardinal rule. Negative counts take the category of their magnitude.
PluralCategory pluralCategory(SupportedLocale locale, std::int64_t count);

// The categories `locale` distinguishes; every plural text of its tables has exactly these.
std::span<const PluralCategory> pluralCategories(SupportedLocale locale);

}  // namespace tessel::l10n
