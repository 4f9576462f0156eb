/*
 * Starts a program in a forked child with HOME replaced. For LaunchedProgram, the child's standard
 * output goes into a pipe, and the parent reads that pipe line by line, stamping each line with
 * milliseconds since the launch. The destructor sends SIGTERM and reaps the child unless wait()
 * has already reaped it. runSelf uses no pipe and blocks until the child ends. Both relaunch the
 * running executable.
 */
#include "bench/launched_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace quorix::bench {
namespace {

// In a forked child: becomes `program` with `arguments` and HOME set to `home`.
[[noreturn]] void becomeProgram(const std::filesystem::path& program,
                                const std::filesystem::path& home,
                                std::vector<std::string>& arguments) {
  // Overwrites any inherited HOME, in the child only.
  setenv("HOME", home.c_str(), 1);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails; _exit skips the atexit handlers and stdio buffers copied from
  // the parent.
  _exit(127);
}

int exitStatusOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal, such as the destructor's SIGTERM, reports 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// By its own name, so the processes it starts are told apart from others by name.
std::filesystem::path self() { return std::filesystem::read_symlink("/proc/self/exe"); }

}  // namespace

LaunchedProgram::LaunchedProgram(const std::filesystem::path& program,
                                 const std::filesystem::path& home,
                                 std::vector<std::string> arguments) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe for " + program.string());
  // Taken before fork, so each line's millis include fork and exec startup.
  launched_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    becomeProgram(program, home, arguments);
  }
  // Without this close the parent keeps a write end open, and fgets would never see end of file.
  close(pipeEnds[1]);
  output_ = fdopen(pipeEnds[0], "r");
}

LaunchedProgram::~LaunchedProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (output_) std::fclose(output_);
}

std::optional<LaunchedProgram::Line> LaunchedProgram::nextLine() {
  char buffer[512];
  // fgets stops at 511 characters, so a longer line arrives as several Lines.
  if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return std::nullopt;
  const double millis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched_)
          .count();
  std::string text(buffer);
  if (text.ends_with('\n')) text.pop_back();
  return Line{std::move(text), millis};
}

// Setting pid_ to -1 keeps the destructor from signalling or waiting for a reaped child.
int LaunchedProgram::wait() { return exitStatusOf(std::exchange(pid_, -1)); }

LaunchedProgram launchSelf(const std::filesystem::path& home, std::vector<std::string> arguments) {
  return LaunchedProgram(self(), home, std::move(arguments));
}

int runSelf(const std::filesystem::path& home, std::vector<std::string> arguments) {
  const std::filesystem::path program = self();
  const pid_t child = fork();
  if (child == 0) becomeProgram(program, home, arguments);
  return exitStatusOf(child);
}

}  // namespace quorix::bench
