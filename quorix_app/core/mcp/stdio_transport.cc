/*
 * Runs a tool server as a child process and exchanges one message per line over its pipes. open
 * spawns it with the endpoint's command, arguments, environment and folder, then starts two
 * readers in tasks_. One reader hands each stdout line to the receiver as a message; the other
 * hands each stderr line to the log. send queues text, and a single writer task drains the queue
 * in order. When stdout ends, the exit reason goes to closed, and the destructor signals the whole
 * process group.
 */
#include "quorix_app/core/mcp/stdio_transport.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"

namespace quorix::mcp {

namespace {

using tessel::ObjectRef;

// The app ignores broken pipes; the server gets the default back.
void ownProcessGroup(gpointer) {
  // This runs in the child before exec, making it the leader of a new group whose id is its own
  // pid; the destructor relies on that.
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
}

tessel::ObjectRef<GDataInputStream> lineReader(GInputStream* stream) {
  auto reader = ObjectRef<GDataInputStream>::adopt(g_data_input_stream_new(stream));
  // NEWLINE_TYPE_ANY accepts LF, CR or CR LF as a line end.
  g_data_input_stream_set_newline_type(reader.get(), G_DATA_STREAM_NEWLINE_TYPE_ANY);
  return reader;
}

// The next line without its end, or nothing at the end of the stream or on a read failure.
tessel::Task<std::optional<std::string>> nextLine(GDataInputStream* reader,
                                                  GCancellable* cancellable) {
  auto start = [reader](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
    g_data_input_stream_read_line_async(reader, G_PRIORITY_DEFAULT, cancel, done, data);
  };
  auto result = co_await tessel::gioCall(start, cancellable);
  gsize length = 0;
  GError* error = nullptr;
  char* line = g_data_input_stream_read_line_finish(reader, result.get(), &length, &error);
  // The error is dropped, so a read failure ends the caller's loop just as the end of the stream
  // does.
  if (error) g_error_free(error);
  if (!line) co_return std::nullopt;
  std::string text(line, length);
  g_free(line);
  co_return text;
}

std::string exitReason(GSubprocess* process) {
  // The signal case is checked first because the exit status is only meaningful after a normal
  // exit.
  if (g_subprocess_get_if_signaled(process)) {
    return "The tool server was stopped by signal " +
           std::to_string(g_subprocess_get_term_sig(process)) + ".";
  }
  return "The tool server ended with exit status " +
         std::to_string(g_subprocess_get_exit_status(process)) + ".";
}

}  // namespace

StdioTransport::StdioTransport(StdioEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

StdioTransport::~StdioTransport() {
  // With no spawned process there is nothing to end.
  if (!process_) return;
  if (const char* id = g_subprocess_get_identifier(process_.get())) {
    // The identifier is the pid as text and is null once the process has exited. A negative pid
    // makes kill signal every process in the group, so helpers the server started also get
    // SIGTERM.
    kill(-static_cast<pid_t>(std::atoi(id)), SIGTERM);
  }
}

tessel::Task<void> StdioTransport::open(TransportReceiver receiver) {
  receiver_ = std::move(receiver);
  // A server that dies while we write to it must fail the write, not end the app.
  signal(SIGPIPE, SIG_IGN);
  auto launcher = ObjectRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  for (const auto& [name, value] : endpoint_.environment) {
    // Overwrite is TRUE, so endpoint values replace inherited variables of the same name.
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  }
  if (!endpoint_.workingFolder.empty()) {
    g_subprocess_launcher_set_cwd(launcher.get(), endpoint_.workingFolder.c_str());
  }
  g_subprocess_launcher_set_child_setup(launcher.get(), &ownProcessGroup, nullptr, nullptr);
  std::vector<const char*> argv{endpoint_.command.c_str()};
  for (const auto& arg : endpoint_.args) argv.push_back(arg.c_str());
  // spawnv needs a null-terminated argv; the pointers stay valid because endpoint_ outlives the
  // call.
  argv.push_back(nullptr);
  GError* error = nullptr;
  process_ = ObjectRef<GSubprocess>::adopt(
      g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
  if (error) {
    const std::string reason = error->message;
    g_error_free(error);
    throw tessel::Error("Cannot start the tool server \"" + endpoint_.command + "\": " + reason);
  }
  // The readers are built only after a successful spawn, so the reader tasks never see a null
  // stream.
  output_ = lineReader(g_subprocess_get_stdout_pipe(process_.get()));
  errors_ = lineReader(g_subprocess_get_stderr_pipe(process_.get()));
  tasks_.start(readLog());
  tasks_.start(readMessages());
  co_return;
}

tessel::Task<void> StdioTransport::send(std::string message) {
  // Writes must not overlap on one stream, so they go out one after another.
  queued_.push_back(std::move(message) + "\n");
  // writing_ keeps it to one writer task. With two quick sends, the first starts the writer and
  // the second only appends, and the running loop picks it up.
  if (!writing_) tasks_.start(writeQueued());
  co_return;
}

tessel::Task<void> StdioTransport::writeQueued() {
  writing_ = true;
  GOutputStream* input = g_subprocess_get_stdin_pipe(process_.get());
  while (!queued_.empty()) {
    // The text is moved into a local that lives across the await, because the lambda captures it
    // by reference and the write reads it until it finishes.
    const std::string text = std::move(queued_.front());
    queued_.pop_front();
    auto start = [input, &text](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      g_output_stream_write_all_async(input, text.data(), text.size(), G_PRIORITY_DEFAULT, cancel,
                                      done, data);
    };
    auto result = co_await tessel::gioCall(start, cancellable_.get());
    GError* error = nullptr;
    // A failed write means the server is gone, which the reader reports.
    if (!g_output_stream_write_all_finish(input, result.get(), nullptr, &error)) {
      g_error_free(error);
      // Clearing the queue drops the pending messages, which ends the loop.
      queued_.clear();
    }
  }
  writing_ = false;
}

tessel::Task<void> StdioTransport::readMessages() {
  while (auto line = co_await nextLine(output_.get(), cancellable_.get())) {
    // Blank lines carry no message and are skipped.
    if (!line->empty()) receiver_.message(std::move(*line));
  }
  // Cancellation means the transport is going away, so no closed report is made.
  if (cancellable_.cancelled()) co_return;
  GSubprocess* process = process_.get();
  auto start = [process](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
    g_subprocess_wait_async(process, cancel, done, data);
  };
  // stdout can close before the process exits, so the code waits for the exit to get a real
  // status.
  auto result = co_await tessel::gioCall(start, cancellable_.get());
  GError* error = nullptr;
  if (!g_subprocess_wait_finish(process, result.get(), &error)) {
    g_error_free(error);
    co_return;
  }
  receiver_.closed(exitReason(process));
}

tessel::Task<void> StdioTransport::readLog() {
  while (auto line = co_await nextLine(errors_.get(), cancellable_.get())) {
    // log is optional, so the function is checked before it is called.
    if (receiver_.log) receiver_.log(std::move(*line));
  }
}

}  // namespace quorix::mcp
