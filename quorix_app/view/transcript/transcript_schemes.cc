/*
 * Serves the two URI schemes of the transcript and share pages from a WebKit context. The resource
 * scheme answers from the bundled GResource under resourceRoot, only for names isServed allows,
 * and picks a MIME type by extension. The image scheme maps tokens that ImageSources::urlFor
 * handed out back to their sources. A spawned serveImage then opens a local file or fetches an
 * http address, records whether the image was served or why it failed, and finishes the request.
 */
#include "quorix_app/view/transcript/transcript_schemes.h"

#include <webkit2/webkit2.h>

#include <array>
#include <string_view>

#include "tessel/async/gio_call.h"
#include "tessel/async/spawn.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/log/logger.h"

namespace quorix::view::transcript_schemes {
namespace {

using tessel::ObjectRef;
using tessel::Task;

// Prefix of the bundled names within the GResource.
constexpr std::string_view resourceRoot = "/quorix/web/";

// What the page may load from the bundle; everything else in it (the scripts) is not for it.
bool isServed(std::string_view name) {
  static constexpr std::array exact{"transcript.html",
                                    "transcript.css",
                                    "share.html",
                                    "share.css",
                                    "katex/katex.css",
                                    "highlight/a11y-light.css",
                                    "highlight/a11y-dark.css"};
  // Exact names are checked first, then whole folders.
  for (std::string_view allowed : exact) {
    if (name == allowed) return true;
  }
  const bool inFolder = name.starts_with("katex/fonts/") || name.starts_with("icons/");
  // A name holding ".." is refused even inside the fonts and icons folders.
  return inFolder && name.find("..") == std::string_view::npos;
}

const char* mimeTypeOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 5> types{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},
      {".js", "text/javascript"},
  }};
  // The first matching extension wins, and unknown extensions are served as raw bytes.
  for (const auto& [extension, type] : types) {
    if (name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

void finishWithError(WebKitURISchemeRequest* request, const std::string& message) {
  // Every refusal is reported with the not-found code.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serveResource(WebKitURISchemeRequest* request, gpointer) {
  // The request path keeps its leading slash: "/katex/katex.css" becomes "katex/katex.css" here
  // and "/quorix/web/katex/katex.css" below.
  const std::string name = std::string(webkit_uri_scheme_request_get_path(request)).substr(1);
  if (!isServed(name)) {
    finishWithError(request, "Not served: " + name);
    return;
  }
  const std::string path = std::string(resourceRoot) + name;
  GInputStream* stream =
      g_resources_open_stream(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!stream) {
    finishWithError(request, "Not bundled: " + name);
    return;
  }
  gsize size = 0;
  // The size lets WebKit know the content length up front.
  g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, nullptr, nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), mimeTypeOf(name));
  g_object_unref(stream);
}

// The request is held by reference, so it lives while the coroutine waits. `sources` is weak, so a
// pending load does not keep the sources alive.
Task<void> serveImage(ObjectRef<WebKitURISchemeRequest> request, std::string source,
                      std::weak_ptr<ImageSources> sources) {
  try {
    // When the sources are gone, no rule is checked and nothing is recorded.
    if (const auto images = sources.lock(); images && !images->mayFetch(source)) {
      throw tessel::Error("Not shown in the chat: " + source);
    }
    const ObjectRef<GInputStream> stream = co_await openImageSource(source);
    webkit_uri_scheme_request_finish(request.get(), stream.get(), -1, nullptr);
    if (const auto images = sources.lock()) images->setServed(source);
  } catch (const tessel::Error& error) {
    if (const auto images = sources.lock()) {
      // Failures are keyed by the page's token address, which failureOf is asked with; served
      // state is keyed by source instead.
      images->setFailure(webkit_uri_scheme_request_get_uri(request.get()), error.what());
    }
    finishWithError(request.get(), error.what());
  }
}

Task<ObjectRef<GInputStream>> openLocalFile(std::string path) {
  ObjectRef<GFile> file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  const auto result = co_await tessel::gioCall(
      [&file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        g_file_read_async(file.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
      });
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read_finish(file.get(), result.get(), &error);
  tessel::throwIfError(error);
  co_return ObjectRef<GInputStream>::adopt(G_INPUT_STREAM(stream));
}

Task<ObjectRef<GInputStream>> fetchImage(std::string url) {
  tessel::http::Request request;
  request.url = std::move(url);
  const tessel::http::Response response = co_await tessel::http::myDio().send(std::move(request));
  // Any status outside 2xx becomes an error carrying the status and reason, which serveImage
  // records and passes to the page.
  if (response.status < 200 || response.status >= 300) {
    throw tessel::Error("HTTP " + std::to_string(response.status) + " " + response.reason);
  }
  // The body is copied, and the memory stream keeps its own reference to the bytes, so this one is
  // dropped.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  co_return ObjectRef<GInputStream>::adopt(stream);
}

}  // namespace

std::string bundledText(const std::string& name) {
  const std::string path = std::string(resourceRoot) + name;
  GError* error = nullptr;
  // Throws when the name is not bundled.
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  tessel::throwIfError(error);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}

void registerResourceScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, resourceScheme, serveResource, nullptr, nullptr);
}

std::string ImageSources::urlFor(const std::string& source) {
  auto [entry, added] = tokenBySource_.try_emplace(source);
  if (added) {
    entry->second = std::to_string(tokenBySource_.size());
    sourceByToken_.emplace(entry->second, source);
  }
  return std::string(imageScheme) + ":///" + entry->second;
}

std::optional<std::string> ImageSources::sourceOf(const std::string& url) const {
  const std::string prefix = std::string(imageScheme) + ":///";
  if (!url.starts_with(prefix)) return std::nullopt;
  const auto found = sourceByToken_.find(url.substr(prefix.size()));
  if (found == sourceByToken_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> ImageSources::failureOf(const std::string& url) const {
  const auto found = failureByUrl_.find(url);
  if (found == failureByUrl_.end()) return std::nullopt;
  return found->second;
}

void ImageSources::setFailure(const std::string& url, std::string message) {
  // A later failure for the same address replaces the earlier one.
  failureByUrl_[url] = std::move(message);
}

void registerImageScheme(WebKitWebContext* context, std::shared_ptr<ImageSources> sources) {
  // Being captureless, the lambda converts to the plain callback WebKit takes, and the sources
  // arrive through `data`.
  auto serve = [](WebKitURISchemeRequest* request, gpointer data) {
    const auto& images = *static_cast<std::shared_ptr<ImageSources>*>(data);
    const auto source = images->sourceOf(webkit_uri_scheme_request_get_uri(request));
    if (!source) {
      finishWithError(request, "Unknown image");
      return;
    }
    // The shared pointer converts to the weak one that serveImage takes.
    tessel::spawn(serveImage(ObjectRef<WebKitURISchemeRequest>::ref(request), *source, images));
  };
  // Frees the heap-held shared pointer when the context releases the scheme's data.
  auto release = [](gpointer data) { delete static_cast<std::shared_ptr<ImageSources>*>(data); };
  webkit_web_context_register_uri_scheme(
      context, imageScheme, serve, new std::shared_ptr<ImageSources>(std::move(sources)), release);
}

Task<ObjectRef<GInputStream>> openImageSource(std::string source) {
  // Any source starting with "http", https included, is fetched; everything else is read as a
  // local path.
  if (source.starts_with("http")) co_return co_await fetchImage(std::move(source));
  co_return co_await openLocalFile(std::move(source));
}

}  // namespace quorix::view::transcript_schemes
