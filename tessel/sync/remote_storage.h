#pragma once

#include <string>

#include "tessel/async/task.h"
#include "tessel/error/error.h"

namespace tessel::sync {

// The remote file does not exist (yet). Any other failure of a download means something
// else, which a sync must not take for a missing file.
class RemoteFileMissing : public Error {
 public:
  using Error::Error;
};

// A place that stores files by relative path; locally the same path lies under the app's
// data directory.
class RemoteStorage {
 public:
  virtual ~RemoteStorage() = default;

  // Copies the local file to the remote storage under `relativePath`.
  virtual Task<void> upload(std::string relativePath) = 0;
  // Copies the remote file to the local file, replacing it; fails with `RemoteFileMissing`
  // when there is no such remote file.
  virtual Task<void> download(std::string relativePath) = 0;
};

}  // namespace tessel::sync
