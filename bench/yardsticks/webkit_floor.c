/* The floor for a GTK 3 + WebKitGTK app's start-up and memory on this machine: a window with
 * a header bar and one web view that loads a small HTML page. Prints milliseconds from
 * process start to the first frame drawn after the page finished loading, then (with
 * "hold") stays up so its memory can be read. With "no-compositing" its web view draws
 * without WebKit's compositing mode, as a view set to never use hardware acceleration does.
 * A yardstick kept beside the project, not part of it. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <time.h>
#include <stdio.h>
#include <string.h>
static struct timespec t0;
static gboolean hold = FALSE, loaded = FALSE;
static double ms(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t);
  return (t.tv_sec - t0.tv_sec) * 1e3 + (t.tv_nsec - t0.tv_nsec) / 1e6; }
static void on_frame(GdkFrameClock *c, gpointer w) {
  if (!loaded) return;
  printf("first_frame_after_load_ms %.1f\n", ms()); fflush(stdout);
  g_signal_handlers_disconnect_by_func(c, on_frame, w);
  if (!hold) gtk_main_quit();
}
static void on_load(WebKitWebView *v, WebKitLoadEvent e, gpointer w) {
  if (e == WEBKIT_LOAD_FINISHED) { loaded = TRUE; gtk_widget_queue_draw(GTK_WIDGET(w)); }
}
static gboolean has_arg(int argc, char **argv, const char *name) {
  for (int i = 1; i < argc; i++) if (strcmp(argv[i], name) == 0) return TRUE;
  return FALSE;
}
int main(int argc, char **argv) {
  clock_gettime(CLOCK_MONOTONIC, &t0);
  hold = has_arg(argc, argv, "hold");
  gtk_init(&argc, &argv);
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w), 1280, 720);
  GtkWidget *hb = gtk_header_bar_new(); gtk_header_bar_set_title(GTK_HEADER_BAR(hb), "Floor");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(hb), TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(w), hb);
  GtkWidget *v = webkit_web_view_new();
  if (has_arg(argc, argv, "no-compositing"))
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(v)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(w), v);
  g_signal_connect(v, "load-changed", G_CALLBACK(on_load), w);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(v), "<!DOCTYPE html><html><body><h1>Hello</h1><p>floor</p></body></html>", "about:blank");
  gtk_widget_show_all(w);
  g_signal_connect(gtk_widget_get_frame_clock(w), "after-paint", G_CALLBACK(on_frame), w);
  g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_main();
  return 0;
}
