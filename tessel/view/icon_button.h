#pragma once

#include <atkmm/object.h>
#include <gtkmm/button.h>

#include <string>

namespace tessel::view {

// Names a control that shows only an icon, for its tooltip and for screen readers, which have
// no text to read otherwise.
inline void nameIconControl(Gtk::Widget& control, const std::string& name) {
  control.set_tooltip_text(name);
  control.get_accessible()->set_name(name);
}

// Makes `button` a flat button showing the icon `icon`, named `name`.
inline void makeIconButton(Gtk::Button& button, const char* icon, const std::string& name) {
  button.set_image_from_icon_name(icon);
  nameIconControl(button, name);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
}

}  // namespace tessel::view
