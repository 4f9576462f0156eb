#pragma once

#include "quorix_app/l10n/app_localizations.h"

namespace quorix::l10n {

// The app's current table for code that runs outside a screen build. English until the
// root screen replaces it with the table of the resolved locale.
extern AppLocalizations l10n;

}  // namespace quorix::l10n
