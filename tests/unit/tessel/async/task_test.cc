#include <gio/gio.h>
#include <gtest/gtest.h>

#include <thread>

#include "tessel/async/cancellable.h"
#include "tessel/async/gio_call.h"
#include "tessel/async/run_until.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/async/when_all.h"
#include "tessel/async/worker.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

Task<void> pause(std::chrono::milliseconds delay) { co_await sleepFor(delay); }

Task<int> answer() { co_return 42; }

Task<int> doubled() { co_return 2 * co_await answer(); }

Task<int> failing() {
  co_await sleepFor(1ms);
  throw Error("Backup version not match");
}

Task<std::string> recovering() {
  try {
    co_await failing();
  } catch (const Error& error) {
    co_return std::string("caught: ") + error.what();
  }
  co_return "not reached";
}

TEST(Task, ValuesAndErrorsTravelThroughNestedAwaits) {
  EXPECT_EQ(runUntil(doubled()), 84);
  EXPECT_EQ(runUntil(recovering()), "caught: Backup version not match");
  EXPECT_THROW(runUntil(failing()), Error);
}

TEST(Task, LoopsOverWorkThatFinishesAtOnceKeepAFlatStack) {
  struct Loop {
    static Task<long> sum(int count) {
      long total = 0;
      for (int i = 0; i < count; ++i) total += co_await answer();
      co_return total;
    }
  };
  EXPECT_EQ(runUntil(Loop::sum(1'000'000)), 42'000'000);
}

Task<void> raiseAfterWait() {
  co_await sleepFor(1ms);
  throw Error("Invalid URL");
}

TEST(Spawn, UncaughtErrorsArePrintedByTheZone) {
  testing::internal::CaptureStdout();
  spawn(raiseAfterWait());
  runUntil(pause(20ms));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(printed.starts_with("[ZONE] Invalid URL\n")) << printed;
  EXPECT_NE(printed.find("raiseAfterWait"), std::string::npos) << "trace names the raiser";
}

Task<void> sleepThenSet(GCancellable* cancellable, bool* finished) {
  co_await sleepFor(10s, cancellable);
  *finished = true;
}

TEST(Timer, CancellingEndsTheWaitWithCancelledError) {
  Cancellable cancellable;
  bool finished = false;
  g_idle_add_once([](gpointer c) { g_cancellable_cancel(static_cast<GCancellable*>(c)); },
                  cancellable.get());
  EXPECT_THROW(runUntil(sleepThenSet(cancellable.get(), &finished), 1s), CancelledError);
  EXPECT_FALSE(finished);
}

TEST(Timer, DestroyingAWaitingTaskRemovesItsTimer) {
  bool finished = false;
  EXPECT_THROW(runUntil(sleepThenSet(nullptr, &finished), 20ms), Error);
  // The dropped timer would otherwise resume a destroyed frame here.
  runUntil(pause(50ms));
  EXPECT_FALSE(finished);
}

Task<void> allThenSet(bool* finished) {
  std::vector<Task<void>> tasks;
  tasks.push_back(pause(40ms));
  co_await whenAll(std::move(tasks));
  *finished = true;
}

TEST(WhenAll, ADroppedWaitIsNotResumedByTheTasksThatEndLater) {
  bool finished = false;
  EXPECT_THROW(runUntil(allThenSet(&finished), 10ms), Error);
  // The task it waited for ends here; it would otherwise resume the destroyed frame.
  runUntil(pause(80ms));
  EXPECT_FALSE(finished);
}

TEST(Worker, RunsOffTheMainThreadAndResumesOnIt) {
  struct Probe {
    static Task<std::pair<std::thread::id, std::thread::id>> run() {
      const auto worker = co_await onWorker([] { return std::this_thread::get_id(); });
      co_return std::pair(worker, std::this_thread::get_id());
    }
  };
  const auto [worker, resumed] = runUntil(Probe::run());
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(resumed, std::this_thread::get_id());
}

TEST(Worker, ErrorsComeBackToTheAwaiter) {
  struct Probe {
    static Task<void> run() {
      co_await onWorker([] { throw Error("No decoder for: x"); });
    }
  };
  try {
    runUntil(Probe::run());
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "No decoder for: x");
  }
}

Task<std::string> contentType(std::string path) {
  ObjectRef<GFile> file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  auto query = [&file](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
    g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, c, done, data);
  };
  auto result = co_await gioCall(std::move(query));
  GError* error = nullptr;
  ObjectRef<GFileInfo> info =
      ObjectRef<GFileInfo>::adopt(g_file_query_info_finish(file.get(), result.get(), &error));
  throwIfError(error);
  co_return g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY ? "directory" : "other";
}

TEST(GioCall, AwaitsAsyncResultsAndTurnsGErrorsIntoErrors) {
  EXPECT_EQ(runUntil(contentType(g_get_tmp_dir())), "directory");
  EXPECT_THROW(runUntil(contentType("/no/such/path/anywhere")), Error);
}

}  // namespace
}  // namespace tessel
