// Runs the script read from standard input and writes its result text to standard output.
// Exit status 0: the text is the result (a thrown error's text included); otherwise the run
// failed and standard error says why.
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "quorix_app/core/tools/tool_guards.h"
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

// A script never needs to start programs or write files: those calls fail with EPERM. The
// engine's own threads are still allowed; clone3 answers ENOSYS so that the C library falls
// back to clone, whose flags the filter can read.
// Argument `index` masked with `mask` equals `value`.
scmp_arg_cmp maskedArg(unsigned index, scmp_datum_t mask, scmp_datum_t value) {
  return {.arg = index, .op = SCMP_CMP_MASKED_EQ, .datum_a = mask, .datum_b = value};
}

bool denyWhatScriptsNeverNeed() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) return false;
  const auto deny = SCMP_ACT_ERRNO(EPERM);
  bool ok = true;
  auto add = [&](uint32_t action, int call, std::initializer_list<scmp_arg_cmp> args = {}) {
    ok = ok && seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(args.size()),
                                      args.begin()) == 0;
  };
  for (int call : {SCMP_SYS(execve),   SCMP_SYS(execveat), SCMP_SYS(fork),      SCMP_SYS(vfork),
                   SCMP_SYS(ptrace),   SCMP_SYS(creat),    SCMP_SYS(truncate),  SCMP_SYS(unlink),
                   SCMP_SYS(unlinkat), SCMP_SYS(rename),   SCMP_SYS(renameat),  SCMP_SYS(renameat2),
                   SCMP_SYS(mkdir),    SCMP_SYS(mkdirat),  SCMP_SYS(rmdir),     SCMP_SYS(link),
                   SCMP_SYS(linkat),   SCMP_SYS(symlink),  SCMP_SYS(symlinkat), SCMP_SYS(chmod),
                   SCMP_SYS(fchmodat), SCMP_SYS(chown),    SCMP_SYS(fchownat)}) {
    add(deny, call);
  }
  add(deny, SCMP_SYS(clone), {maskedArg(0, CLONE_THREAD, 0)});
  add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
  for (const scmp_datum_t writing : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
    add(deny, SCMP_SYS(open), {maskedArg(1, writing, writing)});
    add(deny, SCMP_SYS(openat), {maskedArg(2, writing, writing)});
  }
  // openat2 hides its flags behind a pointer; the C library falls back to openat.
  add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2));
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

}  // namespace

int main() {
  // Never outlive the app that started us, and leave no core file of a crashed script.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !denyWhatScriptsNeverNeed()) {
    std::cerr << "The JavaScript runner could not restrict itself" << std::flush;
    return 1;
  }
  watchMemory();

  const std::string code{std::istreambuf_iterator<char>(std::cin), {}};
  quorix::js_runner::ScriptRun run;
  const quorix::js_runner::Outcome outcome = run.run(code);
  if (outcome.ok) {
    std::cout << quorix::tools::capToolResult(outcome.text) << std::flush;
  } else {
    std::cerr << outcome.text << std::flush;
  }
  return outcome.ok ? 0 : 1;
}
