#include "quorix_app/view/transcript/share_renderer.h"

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <array>

#include "tessel/async/gio_call.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"

namespace quorix::view {
namespace {

using tessel::ObjectRef;
using tessel::Task;

constexpr const char* sharePageUri = "quorix-res:///share.html";
constexpr std::array pageScripts{"katex/katex.js", "highlight/highlight.js", "pieces.js",
                                 "share.js"};

using Surface = std::shared_ptr<cairo_surface_t>;

std::string pngOf(const Surface& surface) {
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  if (status != CAIRO_STATUS_SUCCESS) throw tessel::Error(cairo_status_to_string(status));
  return png;
}

Task<Surface> snapshot(ObjectRef<WebKitWebView> view, ObjectRef<GCancellable> cancellable) {
  const auto result = co_await tessel::gioCall(
      [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
        webkit_web_view_get_snapshot(view.get(), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                                     WEBKIT_SNAPSHOT_OPTIONS_NONE, cancel, callback, data);
      },
      cancellable.get());
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(view.get(), result.get(), &error);
  tessel::throwIfError(error);
  Surface owned(surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    throw tessel::Error(cairo_status_to_string(cairo_surface_status(surface)));
  }
  co_return owned;
}

}  // namespace

ShareRenderer::ShareRenderer(std::shared_ptr<transcript_schemes::ImageSources> images) {
  WebKitWebView* view = web_page::newWebView(std::move(images), pageScripts);
  webView_ = ObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  // The page decides its own height; the view only fixes the width the text wraps at.
  gtk_widget_set_size_request(GTK_WIDGET(view), width, 200);
  window_.add(*Glib::wrap(GTK_WIDGET(view)));
  window_.show_all();
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     static_cast<ShareRenderer*>(self)->onLoadChanged(event);
                   }),
                   this);
}

ShareRenderer::~ShareRenderer() {
  g_signal_handlers_disconnect_by_data(webView_.get(), this);
  if (GTask* loading = std::exchange(loading_, nullptr)) {
    g_task_return_new_error(loading, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Cancelled");
    g_object_unref(loading);
  }
  window_.remove();
}

void ShareRenderer::onLoadChanged(int event) {
  if (event != WEBKIT_LOAD_FINISHED || !loading_) return;
  GTask* loading = std::exchange(loading_, nullptr);
  g_task_return_boolean(loading, TRUE);
  g_object_unref(loading);
}

Task<void> ShareRenderer::loadPage() {
  const auto result = co_await tessel::gioCall(
      [this](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
        loading_ = g_task_new(nullptr, cancel, callback, data);
        webkit_web_view_load_uri(webView_.get(), sharePageUri);
      },
      cancellable_.get());
  GError* error = nullptr;
  g_task_propagate_boolean(G_TASK(result.get()), &error);
  tessel::throwIfError(error);
}

Task<std::string> ShareRenderer::renderPng(SharePage page) {
  co_await loadPage();
  co_await web_page::runInPage(
      webView_, "return share.render(title, JSON.parse(blocks), footer, dark)",
      web_page::VariantPtr(g_variant_ref_sink(web_page::Args()
                                                  .add("title", page.title)
                                                  .add("blocks", blocksJson(page.blocks))
                                                  .add("footer", page.footer)
                                                  .add("dark", page.dark)
                                                  .end())),
      ObjectRef<GCancellable>::ref(cancellable_.get()));
  const Surface surface =
      co_await snapshot(webView_, ObjectRef<GCancellable>::ref(cancellable_.get()));
  co_return co_await tessel::onWorker([surface] { return pngOf(surface); });
}

}  // namespace quorix::view
