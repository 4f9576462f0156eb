#pragma once

#include <gtkmm/button.h>

#include <string>

namespace tessel::view {

// Makes `button` a flat button showing the icon `icon`, named `name` for its tooltip and for
// screen readers, which have no text to read otherwise.
inline void makeIconButton(Gtk::Button& button, const char* icon, const std::string& name) {
  button.set_image_from_icon_name(icon);
  button.set_tooltip_text(name);
  button.get_accessible()->set_name(name);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
}

}  // namespace tessel::view
