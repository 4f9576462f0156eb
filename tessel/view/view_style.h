#pragma once

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

namespace tessel::view {

// Gives `widget` a class of the common views' stylesheet, which is installed on first use:
// "red-text", "grey-text", "bold-title" (a settings row's title in bold), "black-page" (a
// page and its title bar on black), "card-row", "image-card".
void styleAs(Gtk::Widget& widget, const char* styleClass);

// Makes `label` the error line of a form: in the theme's error colour, left-aligned, wrapping,
// and left out of show_all until there is an error to show.
void styleAsFormError(Gtk::Label& label);

}  // namespace tessel::view
