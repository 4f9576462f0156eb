/*
 * Keeps the app's WebDAV login and client as shared state. init tests a new server and only then
 * swaps in its client, prefix and login; each transfer takes the current client and maps a
 * relative path to prefix_ on the server and to localDir_ on disk.
 */
#include "tessel/sync/webdav.h"

#include "tessel/error/error.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"

namespace tessel::sync {
namespace {

void checkUrl(const std::optional<std::string>& url) {
  if (!url || !(url->starts_with("http://") || url->starts_with("https://"))) {
    throw Error("Invalid URL");
  }
}

}  // namespace

Webdav::Webdav(std::string localDir) : localDir_(std::move(localDir)) {}

Webdav& Webdav::shared() {
  static Webdav instance(Paths::doc());
  return instance;
}

// Only URL, user and password are compared, so a call that changes just the prefix returns here
// and keeps the old prefix.
Task<void> Webdav::init(WebdavInitArgs args) {
  if (lastLogin_ && lastLogin_->url == args.url && lastLogin_->user == args.user &&
      lastLogin_->password == args.password) {
    co_return;
  }
  checkUrl(args.url);
  // The tested client is kept: it holds the address the server redirected to, if any.
  auto client = std::make_shared<WebdavClient>(args.url, args.user, args.password);
  co_await client->ping();
  client_ = std::move(client);
  prefix_ = args.prefix;
  lastLogin_ = std::move(args);
}

Task<void> Webdav::test(std::string url, std::string user, std::string password) {
  WebdavClient client(std::move(url), std::move(user), std::move(password));
  co_await client.ping();
}

std::shared_ptr<WebdavClient> Webdav::client() const {
  checkUrl(lastUrl());
  return client_;
}

std::optional<std::string> Webdav::lastUrl() const {
  if (!lastLogin_) return std::nullopt;
  return lastLogin_->url;
}

// Each operation holds its client, so an `init` that switches servers meanwhile is safe.
Task<std::vector<std::string>> Webdav::list() {
  const std::shared_ptr<WebdavClient> client = this->client();
  std::vector<std::string> names;
  // readDir answers an empty list when the folder is missing, so a fresh server lists no files
  // rather than failing.
  for (WebdavEntry& entry : co_await client->readDir(prefix_)) {
    if (!entry.isFolder) names.push_back(std::move(entry.name));
  }
  co_return names;
}

Task<void> Webdav::upload(std::string relativePath) {
  const std::shared_ptr<WebdavClient> client = this->client();
  co_await client->upload(joinPath(localDir_, relativePath), prefix_ + relativePath);
}

Task<void> Webdav::download(std::string relativePath) {
  const std::shared_ptr<WebdavClient> client = this->client();
  try {
    co_await client->download(prefix_ + relativePath, joinPath(localDir_, relativePath));
  } catch (const WebdavError& error) {
    // Only these two statuses count as a missing file, which lets a sync upload the local state as
    // the first copy; every other failure passes on unchanged.
    if (error.status() == 404 || error.status() == 410) throw RemoteFileMissing(error.what());
    throw;
  }
}

}  // namespace tessel::sync
