#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "quorix_app/core/res/migrations.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"
#include "tessel/utils/paths.h"

namespace quorix::testing {

// The real program (QUORIX_PATH) with an optional link on its command line, its output in
// `log`, killed when the test is done with it.
class Program {
 public:
  Program(const std::filesystem::path& log, std::optional<std::string> link) {
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execl(QUORIX_PATH, QUORIX_PATH, link ? link->c_str() : nullptr, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { kill(SIGKILL); }

  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    waitpid(std::exchange(pid_, -1), nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

inline std::string textOf(const std::filesystem::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to 30 s for `done`; the program's output says why when it does not come.
inline void waitFor(const std::function<bool()>& done, const std::filesystem::path& log) {
  try {
    tessel::testing::waitUntil(done, std::chrono::seconds(30));
  } catch (const tessel::Error& error) {
    FAIL() << error.what() << "; the program wrote:\n" << textOf(log);
  }
}

// A home directory of the test's own for the program, whose stores this process opens too:
// what the test stores there, the program finds. The first-run pages count as done.
class ProgramHome {
 public:
  ProgramHome()
      : homeEnv_("HOME", dir_.path().c_str()), dataEnv_("XDG_DATA_HOME", (dir_ / "data").c_str()) {
    std::filesystem::create_directories(dir_.path() / ".config");
    tessel::platform::Ports::provide<tessel::platform::StandardDirs>(
        std::make_shared<tessel::testing::FakeStandardDirs>(dir_ / "Documents"));
    tessel::runUntil(tessel::Paths::init());
    chat::registerRecordAdapters();
    tessel::runUntil(tessel::store::PrefStore::init());
    tessel::runUntil(store::Stores::init());
    tessel::runUntil(store::Stores::setting().introVer().put(res::MigrationFns::currentBuild));
    tessel::runUntil(tessel::store::PrefStore::set(
        "last_ver", tessel::store::Value(res::MigrationFns::currentBuild)));
  }

  // Hands what the test stored to the disk, for the program to read.
  void flush() {
    for (auto* each : store::Stores::all()) tessel::runUntil(each->box().flush());
  }

  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

 private:
  tessel::testing::TempDir dir_;
  tessel::testing::ScopedEnv homeEnv_;
  tessel::testing::ScopedEnv dataEnv_;
};

}  // namespace quorix::testing
