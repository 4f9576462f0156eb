#pragma once

#include <string>

#include "tessel/sync/remote_storage.h"

namespace tessel::sync {

// The user's iCloud container, which only Apple systems have: here every transfer fails.
class ICloud : public RemoteStorage {
 public:
  static ICloud& shared();

  Task<void> upload(std::string relativePath) override;
  Task<void> download(std::string relativePath) override;
};

}  // namespace tessel::sync
