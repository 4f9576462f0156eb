#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new single-instance application that handles command lines and open requests.
MyApplication* my_application_new();
