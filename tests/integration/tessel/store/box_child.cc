// A box writer to kill: the fault tests run it as a child process and end it in the middle
// of its writes.
//
//   box_child stream <dir>   writes k0, k1, ... one after another; prints each index once
//                            its write has completed
//   box_child queue <dir> N  queues N writes without waiting, prints "queued", then idles
//                            until a signal ends it
//   box_child fill <dir>     writes under a small file-size limit until a write fails;
//                            prints "failed: <reason>"
#include <glib.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/store/box.h"

namespace {

using tessel::Task;
using tessel::store::Box;

std::string valueFor(int index) { return "value " + std::to_string(index) + std::string(200, 'x'); }

Task<void> stream(std::shared_ptr<Box> box) {
  for (int i = 0;; ++i) {
    co_await box->put("k" + std::to_string(i), valueFor(i));
    std::printf("%d\n", i);
    std::fflush(stdout);
  }
}

Task<void> fill(std::shared_ptr<Box> box) {
  for (int i = 0;; ++i) {
    co_await box->put("k" + std::to_string(i), std::string(16 * 1024, 'f'));
    std::printf("%d\n", i);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::string dir = argv[2];
  if (mode == "fill") {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  auto box = tessel::runUntil(Box::open("kill_enc", dir, tessel::testing::testCipher()));
  if (mode == "stream") {
    tessel::runUntil(stream(box), std::chrono::hours(1));
  } else if (mode == "queue") {
    tessel::store::installExitFlush();
    const int count = std::stoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      Task<void> queued = box->put("k" + std::to_string(i), valueFor(i));
    }
    std::printf("queued\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    g_main_loop_run(loop);
  } else if (mode == "fill") {
    try {
      tessel::runUntil(fill(box), std::chrono::minutes(5));
    } catch (const std::exception& error) {
      std::printf("failed: %s\n", error.what());
      std::fflush(stdout);
      return 0;
    }
  }
  return 1;
}
