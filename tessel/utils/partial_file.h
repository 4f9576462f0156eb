#pragma once

#include <gio/gio.h>

#include <string>

#include "tessel/async/task.h"
#include "tessel/utils/object_ref.h"

namespace tessel {

// A file written beside `target` and moved over it only by `commit`, so the target is never
// left half-written; dropped uncommitted, it is removed. Readable by its owner only, since
// what it holds may carry secrets.
class PartialFile {
 public:
  explicit PartialFile(std::string target);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  Task<void> write(std::string bytes);
  // Flushes the bytes to disk and replaces the target with them.
  Task<void> commit();

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  ObjectRef<GOutputStream> stream_;
  bool committed_ = false;
};

}  // namespace tessel
