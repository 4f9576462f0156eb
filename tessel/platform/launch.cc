#include "tessel/platform/launch.h"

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

}  // namespace tessel::platform
