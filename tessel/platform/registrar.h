#pragma once

#include <gtk/gtk.h>

namespace tessel::platform {

// What a native plug-in receives when it registers: the engine view it serves, from
// which it reaches the window and the application.
struct Registrar {
  GtkWidget* view;

  GtkWindow* window() const { return GTK_WINDOW(gtk_widget_get_toplevel(view)); }
  GApplication* application() const {
    return G_APPLICATION(gtk_window_get_application(window()));
  }
};

}  // namespace tessel::platform
