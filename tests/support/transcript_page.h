#pragma once

#include <webkit2/webkit2.h>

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

}  // namespace quorix::testing
