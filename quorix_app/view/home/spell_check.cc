#include "quorix_app/view/home/spell_check.h"

#include <gspell/gspell.h>

#include <string_view>

#include "tessel/async/worker.h"
#include "tessel/utils/object_ref.h"

namespace quorix::view {
namespace {

// The dictionary whose code is `languageCode` or one of its countries ("de" finds "de_DE").
const GspellLanguage* dictionaryFor(std::string_view languageCode) {
  const GspellLanguage* countryMatch = nullptr;
  const std::string prefix = std::string(languageCode) + "_";
  for (const GList* each = gspell_language_get_available(); each; each = each->next) {
    const auto* language = static_cast<const GspellLanguage*>(each->data);
    const std::string_view code = gspell_language_get_code(language);
    if (code == languageCode) return language;
    if (!countryMatch && code.starts_with(prefix)) countryMatch = language;
  }
  return countryMatch;
}

// A checker with its dictionary loaded, or none. Only this touches the spelling library
// until it is done, so it may run on a worker.
tessel::ObjectRef<GspellChecker> loadChecker(const std::string& languageCode) {
  const GspellLanguage* dictionary = dictionaryFor(languageCode);
  if (!dictionary) return {};
  return tessel::ObjectRef<GspellChecker>::adopt(gspell_checker_new(dictionary));
}

}  // namespace

tessel::Task<void> checkSpelling(Gtk::TextView* field, std::string languageCode) {
  const tessel::ObjectRef<GspellChecker> checker =
      co_await tessel::onWorker([languageCode] { return loadChecker(languageCode); });
  if (!checker) co_return;
  GspellTextView* spellView = gspell_text_view_get_from_gtk_text_view(field->gobj());
  gspell_text_view_set_inline_spell_checking(spellView, TRUE);
  gspell_text_view_set_enable_language_menu(spellView, FALSE);
  // A view being destroyed swaps in a fresh buffer first, which the checker would set up on
  // a half-destroyed view.
  g_signal_connect(field->gobj(), "destroy", G_CALLBACK(+[](GtkWidget* view, gpointer) {
                     gspell_text_view_set_inline_spell_checking(
                         gspell_text_view_get_from_gtk_text_view(GTK_TEXT_VIEW(view)), FALSE);
                   }),
                   nullptr);
  gspell_text_buffer_set_spell_checker(
      gspell_text_buffer_get_from_gtk_text_buffer(field->get_buffer()->gobj()), checker.get());
}

}  // namespace quorix::view
