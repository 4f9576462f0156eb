/*
 * Builds the single-field dialog behind showInputDialog. The field is a one-line Gtk::Entry, or a
 * growing Input for more lines, and either way it is named for screen readers and read through one
 * text callback. The coroutine then runs the dialog again each time OK is pressed, until the
 * accept check passes, and returns the text. It returns nothing when the dialog closes any other
 * way.
 */
#include "tessel/view/input_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/entry.h>

#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/input.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

constexpr int fieldWidth = 360;

// What a screen reader calls the field: its hint, or else the dialog's title.
std::string fieldName(const InputDialogOptions& options) {
  return options.hint.empty() ? options.title : options.hint;
}

}  // namespace

Task<std::optional<std::string>> showInputDialog(Gtk::Window* parent, InputDialogOptions options) {
  const auto& lib = l10n::LibL10n::current();
  RoundDialog dialog(parent, options.title);
  std::function<std::string()> text;
  // Zero or negative line counts also take the one-line entry; secret and maxLength take effect
  // only in this branch.
  if (options.lines <= 1) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(options.initial);
    entry->set_placeholder_text(options.hint);
    entry->set_visibility(!options.secret);
    entry->set_max_length(options.maxLength);
    entry->set_activates_default(true);
    entry->set_size_request(fieldWidth, -1);
    entry->get_accessible()->set_name(fieldName(options));
    dialog.setChild(*entry);
    text = [entry] { return std::string(entry->get_text()); };
  } else {
    auto* field = Gtk::make_managed<Input>(options.hint, 1, options.lines, lib.clear());
    field->setText(options.initial);
    field->field().get_accessible()->set_name(fieldName(options));
    field->set_size_request(fieldWidth, -1);
    dialog.setChild(*field);
    field->field().grab_focus();
    text = [field] { return field->text(); };
  }
  dialog.addAction({lib.cancel()});
  const int ok = dialog.addAction(Btnx::ok());
  // Read before the dialog, and the field with it, goes away.
  while (co_await dialog.run() == ok) {
    std::string entered = text();
    // A refused text loops back and runs the same dialog again instead of returning.
    if (!options.accept || options.accept(entered)) co_return entered;
  }
  co_return std::nullopt;
}

}  // namespace tessel::view
