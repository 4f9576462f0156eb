// The page's script time for one streamed piece of a long answer, on the real transcript
// page in a window:
//
//   quorix_transcript_driver [updates]   each update appends a word to an answer of prose,
//                                        code blocks and formulas (200 updates)
//
// Measured twice: with the code and formulas unchanged between updates (the streaming case:
// the page moves the finished elements over), and with every code block and formula changed
// each time (what every update would cost without that reuse). Run it under
// scripts/test-session (display, session bus).
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorix_app/view/transcript/transcript_view.h"
#include "tessel/async/gio_call.h"
#include "tessel/async/run_until.h"
#include "tessel/async/timer.h"
#include "tessel/error/error.h"

namespace {

using quorix::view::TranscriptBlock;
using quorix::view::TranscriptView;

constexpr int sections = 10;

// Prose, a 20-line code block and a display formula per section; `variant` changes the
// code and the formulas, `words` grows the last paragraph.
std::string answerHtml(int variant, int words) {
  std::string html;
  for (int section = 0; section < sections; ++section) {
    html += "<p>Section " + std::to_string(section) + " explains the next listing.</p>";
    html += "<pre><code class=\"language-cpp\">";
    for (int line = 0; line < 20; ++line) {
      html += "int value" + std::to_string(line) + " = compute(" + std::to_string(variant) + ", " +
              std::to_string(section) + ", &quot;text&quot;); // step " + std::to_string(line) +
              "\n";
    }
    html += "</code></pre>";
    html += "<div class=\"math-display\">\\sum_{k=1}^{" + std::to_string(variant + section) +
            "} \\frac{k^2}{2}</div>";
  }
  html += "<p>";
  for (int word = 0; word < words; ++word) html += "word ";
  return html + "</p>";
}

tessel::Task<double> timedUpdate(WebKitWebView* view, std::string html) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "html", g_variant_new_string(html.c_str()));
  GVariant* arguments = g_variant_builder_end(&args);
  const auto result = co_await tessel::gioCall(
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        webkit_web_view_call_async_javascript_function(
            view,
            "const start = performance.now(); transcript.updateBlock('a', html);"
            "return performance.now() - start;",
            -1, arguments, TranscriptView::worldName, nullptr, cancellable, callback, data);
      });
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(view, result.get(), &error);
  tessel::throwIfError(error);
  const double millis = jsc_value_to_double(value);
  g_object_unref(value);
  co_return millis;
}

tessel::Task<std::vector<double>> measure(WebKitWebView* view, int updates, bool changeCode) {
  std::vector<double> times;
  for (int update = 1; update <= updates; ++update) {
    times.push_back(co_await timedUpdate(view, answerHtml(changeCode ? update : 0, update)));
  }
  co_return times;
}

void report(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double total = 0;
  for (const double time : times) total += time;
  std::printf("%-34s mean %7.2f ms  median %7.2f ms  p95 %7.2f ms\n", name, total / times.size(),
              times[times.size() / 2], times[times.size() * 95 / 100]);
}

tessel::Task<void> settle() { co_await tessel::sleepFor(std::chrono::milliseconds(1500)); }

}  // namespace

int main(int argc, char** argv) {
  const int updates = argc > 1 ? std::atoi(argv[1]) : 200;
  Gtk::Main kit(argc, argv);
  Gtk::Window window;
  window.set_default_size(900, 700);
  TranscriptView transcript;
  window.add(transcript);
  window.show_all();
  transcript.setBlocks(
      {{"a", "assist", "🤖", "rgba(53, 132, 228, 0.5)", false, false, answerHtml(0, 0), {}}},
      false);
  tessel::runUntil(settle());

  std::printf("%d updates of an answer with %d code blocks of 20 lines and %d formulas\n", updates,
              sections, sections);
  report("code and formulas unchanged",
         tessel::runUntil(measure(transcript.webView(), updates, false), std::chrono::minutes(5)));
  report("code and formulas changed",
         tessel::runUntil(measure(transcript.webView(), updates, true), std::chrono::minutes(5)));
  return 0;
}
