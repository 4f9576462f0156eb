#pragma once

#include "quorix_app/core/backup/backup.h"
#include "tessel/node/v_node.h"
#include "tessel/sync/sync_iface.h"

namespace quorix::backup {

// Sync of the app's backup with the storage the settings choose.
class BakSync : public tessel::sync::SyncIface<Backup> {
 public:
  static const BakSync& shared();

  tessel::Task<tessel::sync::RemoteStorage*> remoteStorage() const override;
  tessel::Task<Backup> fromFile(std::string path) const override;
  tessel::Task<void> saveToFile() const override;
  void reportRun(std::exception_ptr failure) const override;

  // Why the last automatic sync failed, for the window to say; none once one succeeds.
  static tessel::VNode<std::exception_ptr>& lastFailure();
};

}  // namespace quorix::backup
