#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"

namespace tessel::testing {

// A real WebDAV server (`rclone serve webdav`) on 127.0.0.1 at a free port, serving a fresh
// directory with Basic authentication; stopped when destroyed.
class RcloneServer {
 public:
  static constexpr const char* user = "quorix";
  static constexpr const char* password = "s3cret pass";

  RcloneServer();
  RcloneServer(const RcloneServer&) = delete;
  RcloneServer& operator=(const RcloneServer&) = delete;
  ~RcloneServer();

  std::string url(const std::string& path = "") const;
  // The served directory.
  const TempDir& root() const { return root_; }

 private:
  TempDir root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace tessel::testing
