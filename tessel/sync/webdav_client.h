#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/sync/multistatus.h"

namespace tessel::sync {

// A WebDAV request answered with a status it should not have. The message names the method,
// the address that answered (after any redirect) and the status.
class WebdavError : public Error {
 public:
  WebdavError(const std::string& method, const std::string& url, int status,
              const std::string& reason);

  int status() const { return status_; }
  // The address that answered, without user name or password.
  const std::string& url() const { return url_; }

 private:
  int status_;
  std::string url_;
};

struct WebdavEntry {
  std::string name;
  bool isFolder = false;
};

// A WebDAV client for one base URL and login. Remote paths are relative to the base URL and
// separated by "/". It has an HTTP session of its own, so an accepted login never answers
// for another client's. Failures of requests the server answered are `WebdavError`s.
class WebdavClient {
 public:
  WebdavClient(std::string baseUrl, std::string user, std::string password);

  // Succeeds when the server answers OPTIONS on the base URL with 200 and accepts the login.
  // A base URL that redirects within the same server is replaced by the address it
  // redirects to, since writes do not follow redirects; one that redirects to another
  // server fails.
  Task<void> ping();
  // The entries of a folder (PROPFIND, depth 1), without the folder itself; none when the
  // folder does not exist yet.
  Task<std::vector<WebdavEntry>> readDir(std::string path);
  // Creates the folders on the way to `path`, whose last segment names a file.
  Task<void> mkdirAll(std::string path);
  // Stores the local file under `remotePath`, creating its missing folders first.
  Task<void> upload(std::string localPath, std::string remotePath);
  // Fetches `remotePath` into `localPath`, which is replaced only once every byte arrived.
  Task<void> download(std::string remotePath, std::string localPath);

 private:
  std::string urlOf(std::string_view path) const;
  // Takes `answered`, where OPTIONS on `asked` ended up, as the base URL.
  void followBaseRedirect(const std::string& asked, const std::string& answered);
  // Sends with this client's login; only reads follow redirects.
  Task<http::Response> send(http::Request request);
  Task<http::Response> propfind(std::string url, std::string depth);
  // The resources of a PROPFIND answer, which must be 207.
  Task<std::vector<DavResource>> listing(std::string url, std::string depth);
  Task<bool> isFolder(std::string url);

  std::string baseUrl_;
  http::Credentials credentials_;
  http::HttpClient http_;
};

}  // namespace tessel::sync
