// Runs the script read from standard input and writes its result text to standard output.
// Exit status 0: the text is the result (a thrown error's text included); otherwise the run
// failed and standard error says why.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "script_run.h"

namespace {

constexpr unsigned long long memoryLimit = 512ull << 20;
constexpr int memoryLimitExit = 3;

unsigned long long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// The engine reserves several GiB of address space up front, so an address-space limit
// cannot hold it to 512 MiB; the memory it really uses is watched instead.
void watchMemory() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (residentBytes() > memoryLimit) {
        static constexpr char message[] = "The script used more than its 512 MiB of memory";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
        _exit(memoryLimitExit);
      }
    }
  }).detach();
}

}  // namespace

int main() {
  // Never outlive the app that started us, and leave no core file of a crashed script.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  watchMemory();

  const std::string code{std::istreambuf_iterator<char>(std::cin), {}};
  quorix::js_runner::ScriptRun run;
  const quorix::js_runner::Outcome outcome = run.run(code);
  (outcome.ok ? std::cout : std::cerr) << outcome.text << std::flush;
  return outcome.ok ? 0 : 1;
}
