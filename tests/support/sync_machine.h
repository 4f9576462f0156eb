#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/webdav_server.h"

namespace tessel::testing {

// Another installation of the app, on a machine of its own: its home directory and the
// address it syncs with. Each run starts the app once, as `sync_machine` describes.
class SyncMachine {
 public:
  explicit SyncMachine(std::string url) : url_(std::move(url)) {}

  // Runs the app once on this machine with `commands`; returns what it printed.
  std::string run(const std::string& commands) const {
    const std::string line = std::string(SYNC_MACHINE_PATH) + " " + quoted(home_.path()) + " " +
                             quoted(url_) + " " + WebdavServer::user + " " +
                             quoted(WebdavServer::password) + " " + commands;
    FILE* pipe = popen(line.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) EXPECT_EQ(pclose(pipe), 0) << line;
    return output;
  }
  std::filesystem::path dataDir() const { return home_.path() / ".config/Quorix"; }

 private:
  static std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
  }

  TempDir home_;
  std::string url_;
};

}  // namespace tessel::testing
