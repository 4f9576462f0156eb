#pragma once

#include "quorix_app/core/backup/backup.h"
#include "tessel/sync/sync_iface.h"

namespace quorix::backup {

// Sync of the app's backup with the storage the settings choose.
class BakSync : public tessel::sync::SyncIface<Backup> {
 public:
  static const BakSync& shared();

  tessel::Task<tessel::sync::RemoteStorage*> remoteStorage() const override;
  tessel::Task<Backup> fromFile(std::string path) const override;
  tessel::Task<void> saveToFile() const override;
};

}  // namespace quorix::backup
