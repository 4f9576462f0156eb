/*
 * Passes GApplication's "command-line" and "open" signals to the one listener the app registers,
 * as AppSignal values. Until listen is called, signals wait in a queue in arrival order. listen
 * then sets the listener first and drains the queue into it.
 */
#include <gio/gio.h>

#include <deque>
#include <memory>

#include "tessel/platform/app_signals.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"

namespace tessel::platform::gtk {
namespace {

// Hands the command lines and "open" requests that GApplication receives (from this
// process and from later launches) to the app.
class AppSignalBridge : public AppSignals {
 public:
  explicit AppSignalBridge(GApplication* application) {
    g_signal_connect(application, "command-line", G_CALLBACK(&onCommandLine), this);
    g_signal_connect(application, "open", G_CALLBACK(&onOpen), this);
  }

  void listen(Listener listener) override {
    listener_ = std::move(listener);
    // The listener is set before draining, so a signal raised while draining goes straight to it,
    // ahead of any still queued.
    while (!waiting_.empty()) {
      const AppSignal signal = std::move(waiting_.front());
      waiting_.pop_front();
      listener_(signal);
    }
  }

 private:
  void deliver(AppSignal signal) {
    if (listener_) {
      listener_(signal);
    } else {
      waiting_.push_back(std::move(signal));
    }
  }

  static int onCommandLine(GApplication*, GApplicationCommandLine* commandLine, gpointer self) {
    int count = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &count);
    // The program name is not an argument.
    std::vector<std::string> arguments(argv + std::min(count, 1), argv + count);
    g_strfreev(argv);
    static_cast<AppSignalBridge*>(self)->deliver({AppSignal::Kind::commandLine, std::move(arguments)});
    // The value is the exit status for the launch that sent this command line.
    return 0;
  }

  static void onOpen(GApplication*, GFile** files, int count, const char*, gpointer self) {
    std::vector<std::string> uris;
    for (int i = 0; i < count; ++i) {
      // g_file_get_uri returns a new string, which is copied and then freed.
      gchar* uri = g_file_get_uri(files[i]);
      uris.emplace_back(uri);
      g_free(uri);
    }
    static_cast<AppSignalBridge*>(self)->deliver({AppSignal::Kind::open, std::move(uris)});
  }

  Listener listener_;
  std::deque<AppSignal> waiting_;
};

}  // namespace

void registerAppSignalBridge(const Registrar& registrar) {
  Ports::provide<AppSignals>(std::make_shared<AppSignalBridge>(registrar.application()));
}

}  // namespace tessel::platform::gtk
