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

Task<void> Webdav::init(WebdavInitArgs args) {
  if (args.url == lastUrl_) co_return;
  checkUrl(args.url);
  co_await test(args.url, args.user, args.password);
  lastUrl_ = args.url;
  client_ = std::make_shared<WebdavClient>(std::move(args.url), std::move(args.user),
                                           std::move(args.password));
  prefix_ = std::move(args.prefix);
}

Task<void> Webdav::test(std::string url, std::string user, std::string password) {
  WebdavClient client(std::move(url), std::move(user), std::move(password));
  co_await client.ping();
}

std::shared_ptr<WebdavClient> Webdav::client() const {
  checkUrl(lastUrl_);
  return client_;
}

// Each operation holds its client, so an `init` that switches servers meanwhile is safe.
Task<std::vector<std::string>> Webdav::list() {
  const std::shared_ptr<WebdavClient> client = this->client();
  std::vector<std::string> names;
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
  co_await client->download(prefix_ + relativePath, joinPath(localDir_, relativePath));
}

}  // namespace tessel::sync
