/*
 * TipButton is a flat grey help icon. Clicking it spawns showTip, which opens a note dialog with
 * the tip and one OK button over the button's top-level window. TipText puts a left-aligned label
 * and such a button side by side. CenterGreyTitle is a centred grey label with fixed margins.
 */
#include "tessel/view/tip_text.h"

#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace tessel::view {
namespace {

constexpr int helpIconSize = 17;

// The task keeps its own copy of the tip and only waits for the dialog to close; which button was
// chosen is ignored.
Task<void> showTip(Gtk::Window* parent, std::string tip) {
  co_await showRoundDialog(parent, l10n::LibL10n::current().note(), tip, Btnx::oks());
}

}  // namespace

TipButton::TipButton(std::string tip) : tip_(std::move(tip)) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("help-about-symbolic", Gtk::ICON_SIZE_MENU);
  icon->set_pixel_size(helpIconSize);
  set_image(*icon);
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  nameIconControl(*this, l10n::LibL10n::current().note());
  styleAs(*this, "grey-text");
}

// When the top-level is not a window, the cast yields null and the dialog has no parent.
void TipButton::on_clicked() { spawn(showTip(dynamic_cast<Gtk::Window*>(get_toplevel()), tip_)); }

TipText::TipText(const std::string& text, std::string tip)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), text_(text), help_(std::move(tip)) {
  text_.set_xalign(0);
  pack_start(text_, Gtk::PACK_SHRINK);
  pack_start(help_, Gtk::PACK_SHRINK);
  show_all();
}

CenterGreyTitle::CenterGreyTitle(const std::string& text) : Gtk::Label(text) {
  set_halign(Gtk::ALIGN_CENTER);
  set_margin_top(23);
  set_margin_bottom(17);
  styleAs(*this, "grey-text");
  show();
}

}  // namespace tessel::view
