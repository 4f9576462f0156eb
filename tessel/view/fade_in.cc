/*
 * Fades a widget from transparent to opaque through a frame-clock tick callback that turns elapsed
 * frame time into opacity.
 */
#include "tessel/view/fade_in.h"

#include <algorithm>
#include <memory>

namespace tessel::view {
namespace {

struct Fade {
  // -1 marks a fade that has seen no frame yet; the first tick takes its frame time as the start.
  gint64 start = -1;
  gint64 duration;
};

gboolean step(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  auto* fade = static_cast<Fade*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (fade->start < 0) fade->start = now;
  // Example: with a duration of 300000 µs, a frame 150000 µs after the start gives opacity 0.5.
  // The clamp holds the value within 0 to 1, and at 1 the callback removes itself.
  const double progress = std::clamp(
      static_cast<double>(now - fade->start) / static_cast<double>(fade->duration), 0.0, 1.0);
  gtk_widget_set_opacity(widget, progress);
  return progress < 1.0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

void fadeIn(Gtk::Widget& widget, std::chrono::milliseconds duration) {
  widget.set_opacity(0);
  auto fade = std::make_unique<Fade>(Fade{.duration = std::chrono::microseconds(duration).count()});
  // The clock owns the fade: it is freed when the callback ends or the widget goes.
  gtk_widget_add_tick_callback(widget.gobj(), &step, fade.release(), [](gpointer data) {
    std::unique_ptr<Fade> owned(static_cast<Fade*>(data));
  });
}

}  // namespace tessel::view
