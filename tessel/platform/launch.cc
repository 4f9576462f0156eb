/*
 * Hands addresses and local files to the desktop through the UrlOpener port and turns every
 * failure into false.
 */
#include "tessel/platform/launch.h"

#include <glib.h>

#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"

namespace tessel::platform {

Task<bool> launch(std::string url) {
  if (url.empty()) co_return false;
  try {
    co_await Ports::get<UrlOpener>().openUrl(url);
    co_return true;
  } catch (...) {
    Loggers::app().warning("launch: " + url, std::current_exception());
  }
  co_return false;
}

Task<bool> launchFile(std::string path) {
  // A relative path has no file: address.
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    Loggers::app().warning("launch: not an absolute path: " + path);
    co_return false;
  }
  co_return co_await launch(uri);
}

}  // namespace tessel::platform
