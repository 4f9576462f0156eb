#pragma once

#include <string>

#include "tessel/l10n/locale.h"

namespace quorix::app {

// Installs the app's and the foundation's string tables for the `locale` setting, or for
// the system's languages when it is empty; the locale the tables were resolved to.
tessel::l10n::Locale applyLocale(const std::string& setting);

}  // namespace quorix::app
