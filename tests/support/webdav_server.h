#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessel::testing {

// The WebDAV servers the sync is checked against, each a real program.
enum class WebdavServerKind { rclone, apacheBasic, apacheDigest };

// A real WebDAV server on 127.0.0.1 at a free port, serving a fresh directory to one login;
// stopped when destroyed. The password has accented letters, as people's passwords do.
class WebdavServer {
 public:
  static constexpr const char* user = "quorix";
  static constexpr const char* password = "pässwörd 1";

  static std::unique_ptr<WebdavServer> start(WebdavServerKind kind);

  WebdavServer(const WebdavServer&) = delete;
  WebdavServer& operator=(const WebdavServer&) = delete;
  virtual ~WebdavServer();

  // The served folder's address followed by `path`.
  virtual std::string url(const std::string& path = "") const = 0;
  // The local directory behind `url()`.
  virtual std::filesystem::path davDir() const = 0;
  // An address that redirects, within the same server, to `url()`; empty when the server
  // has none.
  virtual std::string redirectingUrl() const { return {}; }
  // An address that takes every request but refuses to hand out the files of its folder
  // "quorix/" (401); empty when the server cannot be set up so.
  virtual std::string refusingDownloadsUrl() const { return {}; }
  // Writes a file behind the server's back, owned as the server's own files are.
  void putFile(const std::string& path, const std::string& text) const;

 protected:
  WebdavServer();
  // Starts `args` and waits, bounded, until it listens on `port()`.
  void run(std::vector<std::string> args);
  virtual void handOver(const std::filesystem::path&) const {}

  int port() const { return port_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  int port_;
  pid_t pid_ = -1;
};

std::string nameOf(WebdavServerKind kind);
// How test names and failures show a server.
inline void PrintTo(WebdavServerKind kind, std::ostream* out) { *out << nameOf(kind); }

}  // namespace tessel::testing
