#include "quorix_app/view/transcript/share_renderer.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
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

// A snapshot is one image surface, which cannot be taller than this; a taller page is
// taken in slices of this many logical pixels.
constexpr int sliceHeight = 8000;

using Surface = std::shared_ptr<cairo_surface_t>;

std::string pngOf(const ObjectRef<GdkPixbuf>& picture) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  gdk_pixbuf_save_to_buffer(picture.get(), &buffer, &size, "png", &error, nullptr);
  tessel::throwIfError(error);
  std::string png(buffer, size);
  g_free(buffer);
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
  const ObjectRef<JSCValue> drawn = co_await web_page::runInPage(
      webView_, "return share.render(title, JSON.parse(blocks), footer, dark)",
      web_page::VariantPtr(g_variant_ref_sink(web_page::Args()
                                                  .add("title", page.title)
                                                  .add("blocks", blocksJson(page.blocks))
                                                  .add("footer", page.footer)
                                                  .add("dark", page.dark)
                                                  .end())),
      ObjectRef<GCancellable>::ref(cancellable_.get()));
  const int height = jsc_value_to_int32(drawn.get());
  ObjectRef<GdkPixbuf> picture;
  int scale = 1;
  for (int top = 0; top < height; top += sliceHeight) {
    const int slice = std::min(sliceHeight, height - top);
    co_await web_page::runInPage(
        webView_, "return share.showSlice(top, height)",
        web_page::VariantPtr(g_variant_ref_sink(
            web_page::Args().add("top", double(top)).add("height", double(slice)).end())),
        ObjectRef<GCancellable>::ref(cancellable_.get()));
    const Surface surface =
        co_await snapshot(webView_, ObjectRef<GCancellable>::ref(cancellable_.get()));
    const int sliceWidth = cairo_image_surface_get_width(surface.get());
    const int slicePixels = cairo_image_surface_get_height(surface.get());
    if (!picture) {
      // The display's scale: the snapshot holds that many pixels per logical pixel.
      scale = std::max(1, sliceWidth / width);
      picture = ObjectRef<GdkPixbuf>::adopt(
          gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, sliceWidth, height * scale));
      if (!picture) throw tessel::Error("Picture too large");
    }
    const auto part = ObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_surface(surface.get(), 0, 0, sliceWidth, slicePixels));
    const int rows = std::min(slicePixels, height * scale - top * scale);
    gdk_pixbuf_copy_area(part.get(), 0, 0, sliceWidth, rows, picture.get(), 0, top * scale);
  }
  if (!picture) throw tessel::Error("Nothing to draw");
  co_return co_await tessel::onWorker([picture] { return pngOf(picture); });
}

}  // namespace quorix::view
