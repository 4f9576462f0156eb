/*
 * Screen helpers for GTK tests. One waits for a widget's first frame through a tick callback, one
 * saves a widget's window to a PNG, and one reads a pixel by having the widget draw into a Cairo
 * image surface of its own.
 */
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/async/timer.h"

namespace tessel::testing {

namespace {
Task<void> drawn(Gtk::Widget* widget) {
  bool painted = false;
  // The tick callback runs at the next frame-clock tick and removes itself. `painted` lives in the
  // coroutine frame, which stays alive while pollUntil waits.
  gtk_widget_add_tick_callback(
      widget->gobj(),
      [](GtkWidget*, GdkFrameClock*, gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &painted, nullptr);
  co_await detail::pollUntil([&painted] { return painted; });
  // One more turn so the frame that followed the tick has been painted.
  co_await sleepFor(std::chrono::milliseconds(50));
}
}  // namespace

void waitUntilDrawn(Gtk::Widget& widget) { runUntil(drawn(&widget)); }

void saveScreenshot(Gtk::Widget& widget, const std::string& name) {
  GdkWindow* window = widget.get_window()->gobj();
  const int width = gdk_window_get_width(window);
  const int height = gdk_window_get_height(window);
  // Captures the whole window, not only the widget's area.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
  // The ASSERT returns from this function when the capture fails.
  ASSERT_NE(pixbuf, nullptr);
  std::filesystem::create_directories("screenshots");
  const std::string path = "screenshots/" + name + ".png";
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr)) << path;
  if (error) g_error_free(error);
  g_object_unref(pixbuf);
}

uint32_t pixelAt(Gtk::Widget& widget, int x, int y) {
  // A widget drawn while its allocation is pending paints nothing.
  waitUntilDrawn(widget);
  // RGB24 stores each pixel as a native 32-bit word with an unused top byte, so masking with
  // 0xFFFFFF leaves 0xRRGGBB.
  cairo_surface_t* drawn = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, widget.get_allocated_width(), widget.get_allocated_height());
  cairo_t* cr = cairo_create(drawn);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  cairo_surface_flush(drawn);
  // Rows are stride bytes apart, which can be more than width times 4.
  const auto* row = cairo_image_surface_get_data(drawn) + y * cairo_image_surface_get_stride(drawn);
  const uint32_t colour = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  cairo_surface_destroy(drawn);
  return colour;
}

}  // namespace tessel::testing
