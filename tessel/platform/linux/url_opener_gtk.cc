#include <gio/gio.h>

#include <memory>

#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"

namespace tessel::platform::gtk {
namespace {

class DesktopUrlOpener : public UrlOpener {
 public:
  Task<void> openUrl(std::string url) override {
    auto start = [url](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
      g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, cancellable, callback, data);
    };
    ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start));
    GError* error = nullptr;
    g_app_info_launch_default_for_uri_finish(result.get(), &error);
    throwIfError(error);
  }

  Task<void> run(std::vector<std::string> argv) override {
    std::vector<gchar*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    GError* error = nullptr;
    // No terminal and no shell: the arguments reach the program as they are.
    auto process = ObjectRef<GSubprocess>::adopt(
        g_subprocess_newv(const_cast<const gchar* const*>(args.data()),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          &error));
    throwIfError(error);
    auto start = [process](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
      g_subprocess_wait_check_async(process.get(), cancellable, callback, data);
    };
    ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start));
    g_subprocess_wait_check_finish(process.get(), result.get(), &error);
    throwIfError(error);
  }
};

}  // namespace

void registerUrlOpener(const Registrar&) {
  Ports::provide<UrlOpener>(std::make_shared<DesktopUrlOpener>());
}

}  // namespace tessel::platform::gtk
