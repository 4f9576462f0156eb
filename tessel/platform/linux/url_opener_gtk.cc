/*
 * Opens an address in the desktop's default handler through GIO's asynchronous launch. The launch
 * is started inside gioCall, which awaits its ready callback, and the finish call then turns any
 * GError into an exception.
 */
#include <gio/gio.h>

#include <memory>

#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"

namespace tessel::platform::gtk {
namespace {

// Through GIO, which asks the desktop portal inside a sandbox.
class DesktopUrlOpener : public UrlOpener {
 public:
  Task<void> openUrl(std::string url) override {
    // The address is captured by copy, so it stays alive for the whole asynchronous launch.
    auto start = [url](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
      g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, cancellable, callback, data);
    };
    ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start));
    GError* error = nullptr;
    g_app_info_launch_default_for_uri_finish(result.get(), &error);
    // Throws when no handler took the address; otherwise the task ends normally.
    throwIfError(error);
  }
};

}  // namespace

void registerUrlOpener(const Registrar&) {
  Ports::provide<UrlOpener>(std::make_shared<DesktopUrlOpener>());
}

}  // namespace tessel::platform::gtk
