/*
 * Builds a button from BtnArgs in one of five layouts and decides what a click does. The
 * constructor warns about icon arguments that don't fit the type and lays out the children. It
 * gives red buttons the "red-text" style. A click runs the tap handler, or without one answers the
 * dialog the button is in.
 */
#include "tessel/view/btn.h"

#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/print.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace tessel::view {
namespace {

constexpr const char* defaultIcon = "image-missing-symbolic";

// Names in the form written in the warnings; the empty string is reached by no listed value.
const char* typeName(BtnType type) {
  switch (type) {
    case BtnType::row:
      return "BtnType.row";
    case BtnType::text:
      return "BtnType.text";
    case BtnType::icon:
      return "BtnType.icon";
    case BtnType::column:
      return "BtnType.column";
    case BtnType::elevated:
      return "BtnType.elevated";
  }
  return "";
}

// Warns where an icon is missing that the layout needs, or given where it is ignored.
void checkIcon(const BtnArgs& args) {
  const bool needsIcon = args.type == BtnType::icon || args.type == BtnType::column;
  // Only a warning: the layout still draws, with the default icon.
  if (needsIcon && !args.icon) {
    dprint(std::string("[icon] can't be null if [type] == [") + typeName(args.type) + "].");
  } else if (args.type == BtnType::text && args.icon) {
    dprint("[icon] should be null if [type] == [BtnType.text]. The icon will be ignored.");
  }
}

Gtk::Image& iconOf(const BtnArgs& args) {
  // Falls back to defaultIcon when no icon is given.
  return *Gtk::make_managed<Gtk::Image>(args.icon.value_or(defaultIcon), Gtk::ICON_SIZE_BUTTON);
}

Gtk::Widget& iconAndText(const BtnArgs& args, Gtk::Orientation orientation) {
  // A horizontal box mirrors itself in right-to-left locales, so the text leads there.
  auto* box = Gtk::make_managed<Gtk::Box>(orientation, args.gap);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  // The icon is packed before the label, so it leads.
  box->pack_start(iconOf(args), Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(args.text), Gtk::PACK_SHRINK);
  return *box;
}

}  // namespace

Btn::Btn(BtnArgs args)
    : type_(args.type), onTap_(std::move(args.onTap)), closeValue_(args.closeValue) {
  checkIcon(args);
  layOut(args);
  if (args.red) styleAs(*this, "red-text");
  show_all();
}

void Btn::layOut(const BtnArgs& args) {
  // Only the elevated type keeps the raised relief.
  if (type_ != BtnType::elevated) set_relief(Gtk::RELIEF_NONE);
  switch (type_) {
    case BtnType::text:
      set_label(args.text);
      break;
    case BtnType::icon:
      set_image(iconOf(args));
      // The text would otherwise not appear at all, so it becomes the tooltip.
      set_tooltip_text(args.text);
      break;
    case BtnType::row:
      add(iconAndText(args, Gtk::ORIENTATION_HORIZONTAL));
      break;
    case BtnType::column:
      add(iconAndText(args, Gtk::ORIENTATION_VERTICAL));
      break;
    case BtnType::elevated:
      // With an icon it is laid out like row; without one it is a plain label.
      if (args.icon) {
        add(iconAndText(args, Gtk::ORIENTATION_HORIZONTAL));
      } else {
        set_label(args.text);
      }
      break;
  }
}

Btn* Btn::ok(std::function<void()> onTap, bool red) {
  // Unnamed fields keep their defaults, such as type text and gap 7; okValue is used only when
  // onTap is empty.
  return Gtk::make_managed<Btn>(BtnArgs{.text = l10n::LibL10n::current().ok(),
                                        .onTap = std::move(onTap),
                                        .closeValue = okValue,
                                        .red = red});
}

void Btn::on_clicked() {
  // A handler takes precedence: the dialog is not answered, even if closeValue is set.
  if (onTap_) {
    onTap_();
    return;
  }
  // Outside a dialog, a button without a handler does nothing on click.
  if (auto* dialog = dynamic_cast<Gtk::Dialog*>(get_toplevel())) {
    // Without a closeValue the dialog gets closedValue.
    dialog->response(closeValue_.value_or(closedValue));
  }
}

}  // namespace tessel::view
