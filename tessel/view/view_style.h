#pragma once

#include <gtkmm/widget.h>

namespace tessel::view {

// Gives `widget` a class of the common views' stylesheet, which is installed on first use:
// "red-text", "grey-text", "bold-title" (a settings row's title in bold), "black-page" (a
// page and its title bar on black), "card-row", "image-card".
void styleAs(Gtk::Widget& widget, const char* styleClass);

}  // namespace tessel::view
