/*
 * Builds the settings row for the app language and the dialog it opens. The row shows the current
 * language through currentLanguageName, and activating it spawns pickLanguage. pickLanguage lists
 * every supported locale by its own name and preselects the stored `locale` setting, or the active
 * locale when that setting is empty. It then writes the chosen code back to the setting and
 * notifies the app node.
 */
#include "quorix_app/view/settings/language_picker.h"

#include <vector>

#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/l10n/supported_locales.h"
#include "tessel/node/r_nodes.h"
#include "tessel/view/pref_rows.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using tessel::l10n::SupportedLocale;

// Joins the language's name, as its own localizations give it, with the locale's code.
std::string nativeName(SupportedLocale locale) {
  return l10n::AppLocalizations(locale).languageName() + " (" +
         std::string(tessel::l10n::localeName(locale)) + ")";
}

// The shown language's own name followed by its code: "Deutsch (de)".
std::string currentLanguageName() { return nativeName(l10n::l10n.locale()); }

}  // namespace

tessel::Task<void> pickLanguage(Gtk::Window* window) {
  auto locale = store::Stores::setting().locale();
  const std::string shown =
      locale.get().empty() ? std::string(l10n::l10n.localeName()) : locale.get();
  std::vector<std::string> names;
  std::vector<std::string> codes;
  std::optional<size_t> current;
  // codes and names grow in step, so the index the dialog returns into names is also the index of
  // the matching code.
  for (SupportedLocale each : tessel::l10n::allSupportedLocales()) {
    codes.emplace_back(tessel::l10n::localeName(each));
    if (codes.back() == shown) current = names.size();
    names.push_back(nativeName(each));
  }
  const auto chosen = co_await tessel::view::showPickSingleDialog(
      window, tessel::l10n::LibL10n::current().language(), names, current);
  if (!chosen) co_return;
  locale.set(codes[*chosen]);
  tessel::RNodes::app().notify(true);
}

Gtk::ListBoxRow& languageRow() {
  tessel::view::ActionRow row(tessel::l10n::LibL10n::current().language());
  row.addValue(currentLanguageName());
  Gtk::ListBoxRow& widget = row.widget();
  row.onActivated([&widget] {
    tessel::spawn(pickLanguage(dynamic_cast<Gtk::Window*>(widget.get_toplevel())));
  });
  return widget;
}

}  // namespace quorix::view
