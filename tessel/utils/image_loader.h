#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/http/http_client.h"

namespace tessel {

// How much of an image has arrived.
struct LoadProgress {
  uint64_t received = 0;
  // Known when the server sent the length.
  std::optional<uint64_t> total;
};

// Reads the bytes of an image by its source text: "http…" from the network through the
// shared client (retried, and cached on disk by a digest of the address), "assets…" from
// the app's resources, anything else from a local path.
class ImageLoader {
 public:
  // Extra headers for a network address, such as the account's for its own files.
  using HeadersFor = std::function<http::Headers(const std::string& url)>;
  using OnProgress = std::function<void(LoadProgress)>;

  static constexpr int retries = 3;
  static constexpr std::chrono::milliseconds retryGap{100};

  static void setHeadersFor(HeadersFor headersFor);

  // The image's bytes. Progress is reported while they arrive from the network.
  static Task<std::string> load(std::string source, OnProgress onProgress = {},
                                GCancellable* cancellable = nullptr);

  // Where the image at `url` is cached.
  static std::string cachePath(const std::string& url);
};

}  // namespace tessel
