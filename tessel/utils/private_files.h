#pragma once

#include <string>

namespace tessel {

// Access for what only the person running the app may read: its data and temporary files.
inline constexpr unsigned ownerOnlyDirectoryMode = 0700;
inline constexpr unsigned ownerOnlyFileMode = 0600;

// Creates the directory `path` for its owner alone; its parent must exist. Returns false
// when it already exists as a directory; fails when it cannot be made.
bool createPrivateDirectory(const std::string& path);

// Takes all group and other access from `path` and, as far as it can, from everything under
// it, as data written by earlier versions was open to every account. Links are not
// followed. Fails when `path` itself cannot be restricted.
void restrictToOwner(const std::string& path);

// A fresh, uniquely named folder under `parent` that only its owner can enter, removed
// with its contents when destroyed.
class PrivateTempDir {
 public:
  explicit PrivateTempDir(const std::string& parent);
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;
  ~PrivateTempDir();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tessel
