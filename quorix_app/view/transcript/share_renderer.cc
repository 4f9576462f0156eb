/*
 * Renders a SharePage to PNG in an offscreen WebKit view. renderPng loads the share page through
 * loadPage, whose wait is completed by onLoadChanged, then has the page's script lay out the
 * content and report its height. It snapshots the page in slices of at most sliceHeight logical
 * pixels. Each slice's pixels go into a single PngWriter on a worker while the next slice is
 * snapshotted, and the writer's finished output is returned.
 */
#include "quorix_app/view/transcript/share_renderer.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "tessel/async/gio_call.h"
#include "tessel/async/when_all.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/utils/png_writer.h"

namespace quorix::view {
namespace {

using tessel::ObjectRef;
using tessel::Task;

constexpr const char* sharePageUri = "quorix-res:///share.html";
// Scripts handed to the web view for the share page.
constexpr std::array pageScripts{"katex/katex.js", "highlight/highlight.js", "pieces.js",
                                 "share.js"};

// A snapshot is one image surface, which cannot be taller than this; a taller page is
// taken in slices of this many logical pixels.
constexpr int sliceHeight = 8000;

using Surface = std::shared_ptr<cairo_surface_t>;

// Takes a full-document snapshot. The surface is owned before its status is checked, so a failed
// surface is still destroyed when the error is thrown.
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

// Writes into `surface`, so the snapshot can be awaited in whenAll beside a compression that
// returns nothing.
Task<void> snapshotInto(Surface& surface, ObjectRef<WebKitWebView> view,
                        ObjectRef<GCancellable> cancellable) {
  surface = co_await snapshot(std::move(view), std::move(cancellable));
}

// Rows of the picture drawn and waiting to be compressed.
struct Band {
  ObjectRef<GdkPixbuf> pixels;
  int rows = 0;
};

// The worker lambda holds copies of the writer and the band, which keeps both alive until addRows
// returns.
Task<void> compress(std::shared_ptr<tessel::PngWriter> writer, Band band) {
  co_await tessel::onWorker([writer, band] { writer->addRows(band.pixels.get(), band.rows); });
}

}  // namespace

ShareRenderer::ShareRenderer(std::shared_ptr<transcript_schemes::ImageSources> images) {
  WebKitWebView* view = web_page::newWebView(std::move(images), pageScripts);
  // Sinks the floating reference, so webView_ holds its own reference to the view beside the
  // window's.
  webView_ = ObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  // The page decides its own height; the view only fixes the width the text wraps at.
  gtk_widget_set_size_request(GTK_WIDGET(view), width, 200);
  window_.add(*Glib::wrap(GTK_WIDGET(view)));
  window_.show_all();
  // The handler receives `this`, and the destructor disconnects it before the renderer goes.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     static_cast<ShareRenderer*>(self)->onLoadChanged(event);
                   }),
                   this);
}

ShareRenderer::~ShareRenderer() {
  g_signal_handlers_disconnect_by_data(webView_.get(), this);
  // A load still being waited on fails as cancelled, so the awaiting loadPage throws instead of
  // waiting on a renderer that is gone.
  if (GTask* loading = std::exchange(loading_, nullptr)) {
    g_task_return_new_error(loading, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Cancelled");
    g_object_unref(loading);
  }
  window_.remove();
}

void ShareRenderer::onLoadChanged(int event) {
  // Ignores earlier load stages and any load that no loadPage is waiting for.
  if (event != WEBKIT_LOAD_FINISHED || !loading_) return;
  // loading_ is cleared before the task returns, so a later finish cannot complete the same task
  // twice.
  GTask* loading = std::exchange(loading_, nullptr);
  g_task_return_boolean(loading, TRUE);
  g_object_unref(loading);
}

Task<void> ShareRenderer::loadPage() {
  const auto result = co_await tessel::gioCall(
      [this](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
        // The task is finished by onLoadChanged or by the destructor; each render loads the page
        // afresh.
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
  // The page's height in logical pixels, as returned by share.render.
  const int height = jsc_value_to_int32(drawn.get());
  std::shared_ptr<tessel::PngWriter> writer;
  Band waiting;
  int scale = 1;
  // For a height of 20000, slices start at 0, 8000 and 16000 and are 8000, 8000 and 4000 tall.
  for (int top = 0; top < height; top += sliceHeight) {
    const int slice = std::min(sliceHeight, height - top);
    co_await web_page::runInPage(
        webView_, "return share.showSlice(top, height)",
        web_page::VariantPtr(g_variant_ref_sink(
            web_page::Args().add("top", double(top)).add("height", double(slice)).end())),
        ObjectRef<GCancellable>::ref(cancellable_.get()));
    // The slice before is compressed on a worker while the web process draws this one.
    Surface surface;
    std::vector<Task<void>> work;
    work.push_back(
        snapshotInto(surface, webView_, ObjectRef<GCancellable>::ref(cancellable_.get())));
    // On the first slice no band is waiting yet.
    if (waiting.pixels) work.push_back(compress(writer, std::move(waiting)));
    // The previous band is fully added before the next slice starts, so bands reach the writer in
    // page order.
    co_await tessel::whenAll(std::move(work));

    const int sliceWidth = cairo_image_surface_get_width(surface.get());
    const int slicePixels = cairo_image_surface_get_height(surface.get());
    // The writer is made from the first slice, once its width gives the scale.
    if (!writer) {
      // The display's scale: the snapshot holds that many pixels per logical pixel.
      scale = std::max(1, sliceWidth / width);
      writer = std::make_shared<tessel::PngWriter>(sliceWidth, height * scale);
    }
    // Caps the band at the rows the page still has, at (height - top) × scale, so a tall last
    // snapshot adds no extra rows.
    waiting = {ObjectRef<GdkPixbuf>::adopt(
                   gdk_pixbuf_get_from_surface(surface.get(), 0, 0, sliceWidth, slicePixels)),
               std::min(slicePixels, (height - top) * scale)};
    if (!waiting.pixels) throw tessel::Error("Picture too large");
  }
  // A height of zero or less skips the loop and leaves no writer.
  if (!writer) throw tessel::Error("Nothing to draw");
  // Adds the last slice's band, which had no later snapshot to be compressed beside.
  co_await compress(writer, std::move(waiting));
  co_return co_await tessel::onWorker([writer] { return writer->finish(); });
}

}  // namespace quorix::view
