/*
 * Resolves the app's locale from the `locale` setting and the desktop's languages against the
 * supported ones, then installs the foundation's and the app's string tables for it.
 */
#include "quorix_app/app/app_locale.h"

#include <glib.h>

#include <string_view>
#include <vector>

#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/l10n/locale_util.h"
#include "tessel/l10n/supported_locales.h"

namespace quorix::app {
namespace {

// The desktop's languages, most preferred first, from names such as "de_DE.UTF-8".
std::vector<tessel::l10n::Locale> systemLocales() {
  std::vector<tessel::l10n::Locale> locales;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string_view text = *name;
    // The encoding and the modifier are cut off, so "de_DE.UTF-8" gives "de_DE" and "sr@latin"
    // gives "sr"; the "C" that GLib lists last is skipped.
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") continue;
    locales.push_back(tessel::l10n::Locale::fromSetting(text));
  }
  return locales;
}

}  // namespace

tessel::l10n::Locale applyLocale(const std::string& setting) {
  using tessel::l10n::LocaleUtil;
  const tessel::l10n::Locale resolved = LocaleUtil::resolve(
      LocaleUtil::preferredLocales(setting, systemLocales()), tessel::l10n::supportedLocales());
  const tessel::l10n::LibLocalizations lib = tessel::l10n::lookupLibLocalizations(resolved);
  tessel::l10n::LibL10n::setLibL10n(&lib);
  l10n::l10n = l10n::lookupAppLocalizations(resolved);
  return resolved;
}

}  // namespace quorix::app
