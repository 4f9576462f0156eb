#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorix::bench {

// A program started with HOME set to `home` and its standard output on a pipe, so the
// lines it prints can be timed from its launch. Ended (SIGTERM) and waited for when it goes.
class LaunchedProgram {
 public:
  LaunchedProgram(const std::filesystem::path& program, const std::filesystem::path& home,
                  std::vector<std::string> arguments);
  LaunchedProgram(const LaunchedProgram&) = delete;
  LaunchedProgram& operator=(const LaunchedProgram&) = delete;
  ~LaunchedProgram();

  struct Line {
    std::string text;
    // Since the launch, as this process saw the line arrive.
    double millis = 0;
  };
  // The next line the program prints, without its line break; none once it closed its output.
  std::optional<Line> nextLine();

  // Waits for the program to end; its exit status (128 when it did not exit by itself).
  int wait();

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
  std::chrono::steady_clock::time_point launched_;
};

// This program, started again with `arguments`.
LaunchedProgram launchSelf(const std::filesystem::path& home, std::vector<std::string> arguments);

// Runs this program again with `arguments`, its output on ours; its exit status.
int runSelf(const std::filesystem::path& home, std::vector<std::string> arguments);

}  // namespace quorix::bench
