#include "quorix_app/view/home/spell_check.h"

#include <gspell/gspell.h>

#include <string>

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

}  // namespace

void checkSpelling(Gtk::TextView& field, std::string_view languageCode) {
  const GspellLanguage* dictionary = dictionaryFor(languageCode);
  GspellTextView* spellView = gspell_text_view_get_from_gtk_text_view(field.gobj());
  gspell_text_view_set_inline_spell_checking(spellView, dictionary != nullptr);
  gspell_text_view_set_enable_language_menu(spellView, FALSE);
  if (!dictionary) return;
  // A view being destroyed swaps in a fresh buffer first, which the checker would set up on
  // a half-destroyed view.
  g_signal_connect(field.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* view, gpointer) {
                     gspell_text_view_set_inline_spell_checking(
                         gspell_text_view_get_from_gtk_text_view(GTK_TEXT_VIEW(view)), FALSE);
                   }),
                   nullptr);
  GspellChecker* checker = gspell_checker_new(dictionary);
  gspell_text_buffer_set_spell_checker(
      gspell_text_buffer_get_from_gtk_text_buffer(field.get_buffer()->gobj()), checker);
  g_object_unref(checker);
}

}  // namespace quorix::view
