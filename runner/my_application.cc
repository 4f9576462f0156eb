#include "my_application.h"

#include <cstring>

#include "build_settings.h"
#include "generated_plugin_registrant.h"
#include "quorix_app/engine/engine_view.h"

// Xlib's macros break the C++ GTK headers, so it comes after them.
#include <gdk/gdkx.h>

struct _MyApplication {
  GtkApplication parent_instance;
  char** entrypoint_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr const char* windowTitle = "Quorix";

// A header bar everywhere except under an X11 window manager that is not GNOME Shell,
// whose own title bar is kept there.
bool useHeaderBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* manager = gdk_x11_screen_get_window_manager_name(screen);
    return std::strcmp(manager, "GNOME Shell") == 0;
  }
#endif
  return true;
}

std::vector<std::string> toVector(char** arguments) {
  std::vector<std::string> list;
  for (char** argument = arguments; argument && *argument; ++argument) list.emplace_back(*argument);
  return list;
}

}  // namespace

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);

  if (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
    gtk_window_present(GTK_WINDOW(windows->data));
    return;
  }

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  if (useHeaderBar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, windowTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, windowTitle);
  }

  gtk_window_set_default_size(window, 1280, 720);
  gtk_widget_show(GTK_WIDGET(window));

  quorix::engine::Project project{toVector(self->entrypoint_arguments)};
  quorix::engine::EngineView* view = quorix::engine::EngineView::create(std::move(project));
  GtkWidget* view_widget = GTK_WIDGET(view->gobj());
  gtk_widget_show(view_widget);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  fl_register_plugins(&view->pluginRegistry());

  gtk_widget_grab_focus(view_widget);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name is not an argument of the application code.
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  // In a second launch this activates the running instance, which raises its window.
  g_application_activate(application);
  *exit_status = 0;
  // Not handled here: GApplication goes on to hand the command line to the primary instance.
  return FALSE;
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                     build_settings::applicationId, "flags",
                                     G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE,
                                     nullptr));
}
