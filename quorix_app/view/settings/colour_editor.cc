/*
 * Edits the theme seed in a dialog with a hex entry and a colour picker, both starting at the
 * stored seed. Picker changes rewrite the entry, so on OK the entry text alone is parsed.
 * Cancelling changes nothing, and an invalid code is reported without storing. A valid code is
 * stored and the app is notified to recolour.
 */
#include "quorix_app/view/settings/colour_editor.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/r_nodes.h"
#include "tessel/utils/format.h"
#include "tessel/view/color_picker.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {

tessel::Task<void> editColourSeed(Gtk::Window* window, tessel::view::SnackBarHost* snackBars) {
  const auto& lib = tessel::l10n::LibL10n::current();
  auto seed = store::Stores::setting().themeColorSeed();
  // The stored value is narrowed to 32 bits, the width the hex code and the picker use.
  const auto stored = static_cast<uint32_t>(seed.get());

  tessel::view::RoundDialog dialog(window, lib.select());
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  auto* code = Gtk::make_managed<Gtk::Entry>();
  code->set_text(tessel::toHex(stored));
  code->set_placeholder_text("#8b2252");
  code->set_icon_from_icon_name("applications-graphics-symbolic");
  code->set_activates_default(true);
  code->get_accessible()->set_name(l10n::l10n.themeColorSeed());
  auto* picker = Gtk::make_managed<tessel::view::ColorPicker>(stored);
  // Only the picker writes the entry; a typed code does not move the picker.
  picker->signalChanged().connect([code](uint32_t argb) { code->set_text(tessel::toHex(argb)); });
  body->pack_start(*code, Gtk::PACK_SHRINK);
  body->pack_start(*picker, Gtk::PACK_SHRINK);
  dialog.setChild(*body);
  dialog.addAction({lib.cancel()});
  const int ok = dialog.addAction(tessel::view::Btnx::ok());
  if (co_await dialog.run() != ok) co_return;

  const std::string text = code->get_text();
  const std::optional<uint32_t> colour = tessel::rgbCodeToColor(text);
  if (!colour) {
    // With no snack bar host, an invalid code is dropped without a message.
    if (snackBars) snackBars->showSnackBar("Invalid color code: " + text);
    co_return;
  }
  seed.set(*colour);
  tessel::RNodes::app().notify(true);
}

}  // namespace quorix::view
