/*
 * Runs a script in a separate helper process. The helper is found beside the program or in an
 * install folder, and is spawned with a pared-down environment and three pipes. The code is fed on
 * stdin while stdout and stderr are read asynchronously. A Watchdog in the coroutine frame holds a
 * main-loop timer that kills the process when the limit passes, and its destructor kills a
 * still-running process however runJs unwinds. After the exchange, cancellation, timeout, clean
 * exit and failure are checked in that order to pick the result or the error.
 */
#include "quorix_app/core/tools/js_process.h"

#include <gio/gio.h>

#include <array>
#include <filesystem>
#include <memory>

#include "build_settings.h"
#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"
#include "tessel/utils/object_ref.h"
#include "tessel/utils/source_handle.h"

namespace quorix::tools {
namespace {

using tessel::ObjectRef;

// Takes ownership of `bytes`: it copies the data out, then drops the reference, and a null pointer
// gives empty text.
std::string bytesText(GBytes* bytes) {
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// Whole seconds print as seconds, anything else as milliseconds: 30000 gives "30 s" and 1500 gives
// "1500 ms".
std::string limitText(std::chrono::milliseconds limit) {
  return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                   : std::to_string(limit.count()) + " ms";
}

// All a script's run needs of ours: the language and the way to the network. Keys people
// keep in variables stay behind.
constexpr std::array helperEnvironment = {"LANG",     "LC_ALL",     "http_proxy",  "https_proxy",
                                          "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"};

// Kills the helper once its time is up, or when the run is dropped before it ends.
class Watchdog {
 public:
  // The timer is armed at construction, on the default main context, so the limit counts from the
  // spawn and includes writing stdin.
  Watchdog(GSubprocess* process, std::chrono::milliseconds limit)
      : process_(process),
        timer_(g_timeout_add(static_cast<guint>(limit.count()), &Watchdog::onTimeout, this)) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  // The identifier is null once the process has been reaped, so only a helper that is still alive
  // is killed here.
  ~Watchdog() {
    if (g_subprocess_get_identifier(process_)) g_subprocess_force_exit(process_);
  }

  bool fired() const { return fired_; }

 private:
  static gboolean onTimeout(gpointer data) {
    auto* self = static_cast<Watchdog*>(data);
    self->fired_ = true;
    // Returning G_SOURCE_REMOVE already removes the source, so the handle lets go of it instead of
    // removing it a second time.
    self->timer_.release();
    g_subprocess_force_exit(self->process_);
    return G_SOURCE_REMOVE;
  }

  GSubprocess* process_;
  bool fired_ = false;
  tessel::SourceHandle timer_;
};

}  // namespace

std::string helperPathFor(const std::string& programDir) {
  namespace fs = std::filesystem;
  constexpr const char* helperName = "quorix_js_runner";
  const fs::path beside = fs::path(programDir) / helperName;
  // In a build tree the helper sits next to the program. Otherwise the build-time relative folder
  // is joined on and the path is normalized.
  if (fs::exists(beside)) return beside;
  return (fs::path(programDir) / build_settings::helperDirFromProgram / helperName)
      .lexically_normal();
}

JsRunner JsRunner::ofThisProgram() {
  std::error_code unreadable;
  // If /proc/self/exe cannot be read, the helper is looked for relative to the working directory.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", unreadable);
  return {helperPathFor(unreadable ? "." : program.parent_path().string())};
}

tessel::Task<std::string> runJs(JsRunner runner, std::string code, GCancellable* cancelled) {
  auto launcher = ObjectRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  // Empties the environment first, then copies back only those listed variables that are set, so
  // nothing else of ours reaches the script.
  gchar* noVariables[] = {nullptr};
  g_subprocess_launcher_set_environ(launcher.get(), noVariables);
  for (const char* name : helperEnvironment) {
    if (const char* value = g_getenv(name))
      g_subprocess_launcher_setenv(launcher.get(), name, value, TRUE);
  }
  GError* error = nullptr;
  auto process = ObjectRef<GSubprocess>::adopt(
      g_subprocess_launcher_spawn(launcher.get(), &error, runner.path.c_str(), nullptr));
  if (error) {
    const std::string reason = error->message;
    g_error_free(error);
    throw tessel::Error("Cannot start the JavaScript runner: " + reason);
  }
  // Built only after a successful spawn, so it always has a process. As a coroutine local, it
  // lives until runJs returns or its frame is destroyed.
  Watchdog watchdog(process.get(), runner.timeLimit);

  // The stdin bytes must outlive the async exchange, and `input` stays in the frame until after
  // the finish call.
  const std::unique_ptr<GBytes, void (*)(GBytes*)> input(g_bytes_new(code.data(), code.size()),
                                                         &g_bytes_unref);
  GSubprocess* running = process.get();
  auto start = [running, stdinBytes = input.get()](GCancellable* cancellable,
                                                   GAsyncReadyCallback done, gpointer data) {
    g_subprocess_communicate_async(running, stdinBytes, cancellable, done, data);
  };
  ObjectRef<GAsyncResult> result = co_await tessel::gioCall(std::move(start), cancelled);
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // An error from the exchange itself is freed and not reported. The watchdog, the exit status and
  // stderr below decide the outcome.
  g_subprocess_communicate_finish(running, result.get(), &out, &err, &error);
  std::string output = bytesText(out);
  const std::string reason = bytesText(err);
  if (error) g_error_free(error);
  // The watchdog kills the helper as the run unwinds.
  if (cancelled && g_cancellable_is_cancelled(cancelled)) throw tessel::CancelledError();

  // Checked before the exit status, because a helper killed by the watchdog reports a signal
  // rather than a normal exit.
  if (watchdog.fired()) {
    throw tessel::Error("The script ran past its time limit of " + limitText(runner.timeLimit) +
                        " and was stopped");
  }
  // Only a normal exit with status 0 counts as success, and stdout is then the result even if
  // stderr held text.
  if (g_subprocess_get_if_exited(running) && g_subprocess_get_exit_status(running) == 0) {
    co_return output;
  }
  // Otherwise the helper's stderr becomes the message. With no stderr, the signal number is added
  // if a signal ended the helper.
  if (!reason.empty()) throw tessel::Error(reason);
  throw tessel::Error("The JavaScript runner stopped unexpectedly" +
                      (g_subprocess_get_if_signaled(running)
                           ? " (signal " + std::to_string(g_subprocess_get_term_sig(running)) + ")"
                           : std::string()));
}

}  // namespace quorix::tools
