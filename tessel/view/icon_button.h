#pragma once

#include <gtkmm/button.h>

#include <string>

namespace tessel::view {

// Makes `button` a flat button showing the icon `icon`, named by `tooltip` when given.
inline void makeIconButton(Gtk::Button& button, const char* icon, const std::string& tooltip = {}) {
  button.set_image_from_icon_name(icon);
  if (!tooltip.empty()) button.set_tooltip_text(tooltip);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
}

}  // namespace tessel::view
