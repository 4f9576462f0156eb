#pragma once

#include "tessel/l10n/lib_localizations.h"

namespace tessel::l10n {

// The foundation library's current table, English until the app's root screen installs one.
struct LibL10n {
  static const LibLocalizations& current();

  // Installs the table found for the root screen's locale, or English when none was found.
  static void setLibL10n(const LibLocalizations* found);
};

}  // namespace tessel::l10n
