#pragma once

#include <string>

#include "tessel/async/task.h"

namespace tessel::sync {

// A place that stores files by relative path; locally the same path lies under the app's
// data directory.
class RemoteStorage {
 public:
  virtual ~RemoteStorage() = default;

  // Copies the local file to the remote storage under `relativePath`.
  virtual Task<void> upload(std::string relativePath) = 0;
  // Copies the remote file to the local file, replacing it.
  virtual Task<void> download(std::string relativePath) = 0;
};

}  // namespace tessel::sync
