#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "quorix_app/view/transcript/transcript_view.h"
#include "tessel/async/gio_call.h"
#include "tessel/async/run_until.h"
#include "tessel/async/timer.h"
#include "tessel/error/error.h"

namespace quorix::testing {

namespace detail {
inline tessel::Task<std::string> evaluate(WebKitWebView* view, std::string script) {
  const auto result = co_await tessel::gioCall([&](GCancellable* cancellable,
                                                   GAsyncReadyCallback callback, gpointer data) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, view::TranscriptView::worldName,
                                        nullptr, cancellable, callback, data);
  });
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result.get(), &error);
  tessel::throwIfError(error);
  gchar* text =
      jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : jsc_value_to_string(value);
  std::string answer = text ? text : "";
  g_free(text);
  g_object_unref(value);
  co_return answer;
}

inline tessel::Task<void> pollPage(WebKitWebView* view, std::string condition) {
  while (co_await evaluate(view, condition) != "true") {
    co_await tessel::sleepFor(std::chrono::milliseconds(10));
  }
}
inline tessel::Task<void> pause(std::chrono::milliseconds duration) {
  co_await tessel::sleepFor(duration);
}
}  // namespace detail

// The value of `script` run in the transcript page's own script world: text, or JSON for
// objects and lists.
inline std::string pageValue(view::TranscriptView& view, const std::string& script) {
  return tessel::runUntil(detail::evaluate(view.webView(), script));
}

// Drives the loop until `condition` is true in the page.
inline void waitForPage(view::TranscriptView& view, const std::string& condition) {
  tessel::runUntil(detail::pollPage(view.webView(), condition));
}

// Turns the mouse wheel over the middle of the page for `duration`, a notch every 50 ms:
// towards the top when `up`, as the pointer's device delivers it.
inline void turnWheel(view::TranscriptView& view, bool up, std::chrono::milliseconds duration) {
  GtkWidget* widget = GTK_WIDGET(view.webView());
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->scroll.direction = up ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    event->scroll.x = gtk_widget_get_allocated_width(widget) / 2.0;
    event->scroll.y = gtk_widget_get_allocated_height(widget) / 2.0;
    event->scroll.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, pointer);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
    tessel::runUntil(detail::pause(std::chrono::milliseconds(50)));
  }
}

}  // namespace quorix::testing
