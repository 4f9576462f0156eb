/*
 * Fault tests that run box_child in a separate process, read its progress lines over a pipe, end
 * it by signal or by a file-size limit, and then reopen the same directory with Box::open to check
 * which entries survived. Child wraps pipe, fork and execv. Its destructor SIGKILLs and reaps any
 * process that has not been waited on yet.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/box_fixture.h"
#include "tessel/store/box.h"

namespace tessel::store {
namespace {

using testing::TempDir;

// A child process running box_child, with its standard output to read line by line.
class Child {
 public:
  explicit Child(std::vector<std::string> arguments) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      // The child's standard output becomes the pipe's write end. Both original descriptors are
      // closed so the only copy left is standard output.
      dup2(pipeFds[1], STDOUT_FILENO);
      close(pipeFds[0]);
      close(pipeFds[1]);
      std::vector<char*> argv{const_cast<char*>(BOX_CHILD_PATH)};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(BOX_CHILD_PATH, argv.data());
      // This line runs only if execv failed; _exit leaves without running the parent's copied exit
      // handlers or stdio flushes.
      _exit(127);
    }
    // The parent must close its write end, or fgets would never see end of output after the child
    // exits.
    close(pipeFds[1]);
    out_ = fdopen(pipeFds[0], "r");
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      // This only runs for a child that was never waited on, since wait sets pid_ to -1.
      kill(pid_, SIGKILL);
      wait();
    }
    if (out_) fclose(out_);
  }

  // The next line, or none at the end of the output.
  std::optional<std::string> readLine() {
    char line[512];
    if (!fgets(line, sizeof line, out_)) return std::nullopt;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void signal(int number) { kill(pid_, number); }
  // The raw wait status.
  int wait() {
    int status = 0;
    // Swapping in -1 marks the child as reaped, so the destructor will not signal the reused pid.
    waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

std::shared_ptr<Box> reopen(const TempDir& dir) {
  return runUntil(Box::open("kill_enc", dir.path().string(), testing::testCipher()));
}

std::string valueFor(int index) { return "value " + std::to_string(index) + std::string(200, 'x'); }

TEST(BoxFaultTest, EveryCompletedWriteSurvivesSigkill) {
  // A fixed seed makes the kill points repeat from run to run.
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    TempDir dir;
    int lastCompleted = -1;
    {
      Child child({"stream", dir.path().string()});
      const int killAfter = std::uniform_int_distribution<int>(1, 400)(random);
      while (lastCompleted < killAfter) {
        const auto line = child.readLine();
        ASSERT_TRUE(line) << "the writer ended early";
        // The child prints an index only after that write completes, so every key up to
        // lastCompleted must be readable after reopening, even if SIGKILL landed in the middle of
        // the next write.
        lastCompleted = std::stoi(*line);
      }
      child.signal(SIGKILL);
      const int status = child.wait();
      ASSERT_TRUE(WIFSIGNALED(status));
    }
    auto box = reopen(dir);
    // A torn final write must not leave an unreadable entry.
    EXPECT_EQ(box->unreadableCount(), 0u);
    for (int i = 0; i <= lastCompleted; ++i) {
      const Value* value = box->get("k" + std::to_string(i));
      ASSERT_NE(value, nullptr) << "round " << round << ", write " << i << " of " << lastCompleted;
      EXPECT_EQ(*value, Value(valueFor(i)));
    }
  }
}

TEST(BoxFaultTest, SigtermFlushesQueuedWritesBeforeTheProcessEnds) {
  TempDir dir;
  constexpr int kCount = 2000;
  {
    Child child({"queue", dir.path().string(), std::to_string(kCount)});
    // The child queued every write without awaiting any of them. Despite dying by SIGTERM, all
    // kCount entries must be found, which requires the queued writes to be flushed before the
    // process ends.
    ASSERT_EQ(child.readLine(), "queued");
    child.signal(SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
  auto box = reopen(dir);
  EXPECT_EQ(box->entries().size(), static_cast<size_t>(kCount));
}

TEST(BoxFaultTest, AFullDiskFailsTheWriteWithoutACrashOrLosingEarlierWrites) {
  TempDir dir;
  int lastCompleted = -1;
  std::string failure;
  {
    Child child({"fill", dir.path().string()});
    // The loop stops at the failure line, or when the output ends.
    while (const auto line = child.readLine()) {
      if (line->starts_with("failed: ")) {
        failure = *line;
        break;
      }
      lastCompleted = std::stoi(*line);
    }
    const int status = child.wait();
    // An exit status of 0 is the path where the child caught the write error and printed it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // The failure message must name the box whose write failed.
  EXPECT_NE(failure.find("kill_enc"), std::string::npos) << failure;
  auto box = reopen(dir);
  for (int i = 0; i <= lastCompleted; ++i) {
    EXPECT_NE(box->get("k" + std::to_string(i)), nullptr) << i;
  }
}

}  // namespace
}  // namespace tessel::store
