#include "quorix_app/core/backup/bak_sync.h"

#include "quorix_app/data/store/stores.h"
#include "tessel/async/worker.h"
#include "tessel/json/padded_text.h"
#include "tessel/sync/icloud.h"
#include "tessel/sync/webdav.h"

namespace quorix::backup {

const BakSync& BakSync::shared() {
  static const BakSync instance;
  return instance;
}

tessel::Task<tessel::sync::RemoteStorage*> BakSync::remoteStorage() const {
  const auto& settings = store::Stores::setting();
  // Checked whether or not WebDAV sync is on, so a bad address is reported either way.
  co_await tessel::sync::Webdav::shared().init(
      {settings.webdavUrl().fetch(), settings.webdavUser().fetch(), settings.webdavPwd().fetch()});
  if (settings.icloudSync().fetch()) co_return &tessel::sync::ICloud::shared();
  if (settings.webdavSync().fetch()) co_return &tessel::sync::Webdav::shared();
  co_return nullptr;
}

tessel::Task<Backup> BakSync::fromFile(std::string path) const {
  auto read = [path] { return Backup::fromJsonString(tessel::json::PaddedText::readFile(path)); };
  co_return co_await tessel::onWorker(std::move(read));
}

tessel::Task<void> BakSync::saveToFile() const { return Backup::backupToFile(); }

void BakSync::reportRun(std::exception_ptr failure) const {
  SyncIface::reportRun(failure);
  // A run that did nothing because sync is off leaves no failure behind either.
  if (failure || lastFailure().value()) lastFailure().setValue(failure);
}

tessel::VNode<std::exception_ptr>& BakSync::lastFailure() {
  static tessel::VNode<std::exception_ptr> failure(nullptr);
  return failure;
}

}  // namespace quorix::backup
