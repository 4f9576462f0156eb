#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/sync/remote_storage.h"
#include "tessel/sync/webdav_client.h"

namespace tessel::sync {

struct WebdavInitArgs {
  std::string url;
  std::string user;
  std::string password;
  std::string prefix = "quorix/";
};

// The WebDAV storage: files lie in the folder `prefix` under the configured URL.
class Webdav : public RemoteStorage {
 public:
  // Local files are found under `localDir`.
  explicit Webdav(std::string localDir);
  // The app's one instance, on the data directory.
  static Webdav& shared();

  // Tests the server and switches to it; nothing happens while the URL, user and password
  // stay the same, and a failure keeps the previous server and login.
  Task<void> init(WebdavInitArgs args);
  // Fails unless the server answers and accepts the login.
  static Task<void> test(std::string url, std::string user, std::string password);

  // The names of the files (not folders) in the remote folder, in the server's order.
  Task<std::vector<std::string>> list();
  Task<void> upload(std::string relativePath) override;
  Task<void> download(std::string relativePath) override;

  // The URL of the last successful `init`.
  std::optional<std::string> lastUrl() const;

 private:
  // The client of the last URL; fails with "Invalid URL" before the first `init`.
  std::shared_ptr<WebdavClient> client() const;

  std::string localDir_;
  std::optional<WebdavInitArgs> lastLogin_;
  std::shared_ptr<WebdavClient> client_;
  std::string prefix_ = "quorix/";
};

}  // namespace tessel::sync
