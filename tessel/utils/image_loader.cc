/*
 * Loads image bytes from one of three sources, chosen by the source text's prefix. A network
 * address is first looked up in a disk cache keyed by a SHA-256 digest of the address. On a miss
 * the image is fetched with retries, its progress is reported per piece, and the bytes are stored
 * atomically. A failed store is only logged. Every request takes its headers from one process-wide
 * callback.
 */
#include "tessel/utils/image_loader.h"

#include <glib.h>

#include <filesystem>

#include "tessel/async/timer.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/store/atomic_file.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"

namespace tessel {
namespace {

ImageLoader::HeadersFor& headersFor() {
  // One callback for the whole process, created on first use; an empty one adds no headers.
  static ImageLoader::HeadersFor instance;
  return instance;
}

std::optional<uint64_t> contentLength(const http::ResponseStream& response) {
  const auto length = response.header("Content-Length");
  if (!length) return std::nullopt;
  try {
    // A length that stoull cannot read gives no total rather than failing the load.
    return std::stoull(*length);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Task<std::string> fetchOnce(std::string url, ImageLoader::OnProgress onProgress,
                            GCancellable* cancellable) {
  http::Headers headers;
  if (headersFor()) headers = headersFor()(url);
  http::ResponseStream response = co_await http::myDio().open(
      {.url = url, .headers = std::move(headers), .cancellable = cancellable});
  // Any status outside 200–299 fails this attempt, which fetchWithRetries then repeats.
  if (response.status < 200 || response.status >= 300) {
    throw Error("HTTP " + std::to_string(response.status) + " " + response.reason + ": " + url);
  }
  LoadProgress progress{.total = contentLength(response)};
  std::string bytes;
  while (auto piece = co_await response.read()) {
    bytes += *piece;
    progress.received = bytes.size();
    if (onProgress) onProgress(progress);
  }
  co_return bytes;
}

Task<std::string> fetchWithRetries(std::string url, ImageLoader::OnProgress onProgress,
                                   GCancellable* cancellable) {
  // With retries at 3, a URL gets up to four attempts 100 ms apart. Cancellation ends at once with
  // no retry, and the last failure is rethrown unchanged.
  for (int attempt = 0;; ++attempt) {
    std::exception_ptr failure;
    try {
      co_return co_await fetchOnce(url, onProgress, cancellable);
    } catch (const CancelledError&) {
      throw;
    } catch (...) {
      // The failure is kept here and the wait comes after the handler, because co_await may not
      // appear inside a catch block.
      failure = std::current_exception();
    }
    if (attempt == ImageLoader::retries) std::rethrow_exception(failure);
    co_await sleepFor(ImageLoader::retryGap, cancellable);
  }
}

// Network images are fetched once: later loads read the cached copy.
Task<std::string> fetch(std::string url, ImageLoader::OnProgress onProgress,
                        GCancellable* cancellable) {
  const std::string cached = ImageLoader::cachePath(url);
  auto readCached = [cached]() -> std::optional<std::string> {
    if (!std::filesystem::exists(cached)) return std::nullopt;
    return readFileBytes(cached);
  };
  // The existence check and the read run on a worker, off the calling thread.
  if (auto bytes = co_await onWorker(std::move(readCached))) co_return std::move(*bytes);

  std::string bytes = co_await fetchWithRetries(url, std::move(onProgress), cancellable);
  // The lambda keeps its own copy of the bytes, so they can still be returned after the worker
  // writes them.
  auto store = [cached, bytes] {
    std::filesystem::create_directories(std::filesystem::path(cached).parent_path());
    store::writeFileAtomically(cached, bytes, 0600);
  };
  try {
    co_await onWorker(std::move(store));
  } catch (...) {
    // The image is there; only the next load has to fetch it again.
    Loggers::app().warning("image cache: " + cached, std::current_exception());
  }
  co_return bytes;
}

}  // namespace

void ImageLoader::setHeadersFor(HeadersFor given) { headersFor() = std::move(given); }

std::string ImageLoader::cachePath(const std::string& url) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, url.c_str(), -1);
  // The digest is 64 hex characters, so each URL always maps to the same "img_" file.
  std::string name = digest;
  g_free(digest);
  return joinPath(Paths::cache(), "img_" + name);
}

Task<std::string> ImageLoader::load(std::string source, OnProgress onProgress,
                                    GCancellable* cancellable) {
  // This prefix test covers both http and https.
  if (source.starts_with("http")) {
    co_return co_await fetch(std::move(source), std::move(onProgress), cancellable);
  }
  // Unlike a local file, a resource is read on the calling thread.
  if (source.starts_with("assets")) co_return readAssetBytes(source);
  auto read = [path = std::move(source)] { return readFileBytes(path); };
  co_return co_await onWorker(std::move(read));
}

}  // namespace tessel
