/*
 * Creates and tightens folders so only their owner can open them: new directories get mode 0700
 * from the start, existing data has its group and other bits stripped, and temporary folders are
 * made unique and deleted with all their contents.
 */
#include "tessel/utils/private_files.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tessel/error/error.h"
#include "tessel/utils/strings.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

constexpr auto groupAndOthers = fs::perms::group_all | fs::perms::others_all;

void restrictOne(const fs::path& path, fs::file_status status, std::error_code& error) {
  // Entries that are already closed are skipped without a system call; e.g. 0755 becomes 0700,
  // while 0700 is left untouched.
  if ((status.permissions() & groupAndOthers) == fs::perms::none) return;
  // nofollow acts on a symbolic link itself, not on what it points to.
  fs::permissions(path, groupAndOthers, fs::perm_options::remove | fs::perm_options::nofollow,
                  error);
}

}  // namespace

bool createPrivateDirectory(const std::string& path) {
  // Made with the owner-only mode at once, so the folder is never open; the umask can only remove
  // further bits.
  if (::mkdir(path.c_str(), ownerOnlyDirectoryMode) == 0) return true;
  const int reason = errno;
  std::error_code ignored;
  // An existing directory is accepted; a file under that name, or any other failure, throws with
  // the saved errno.
  if (reason == EEXIST && fs::is_directory(path, ignored)) return false;
  throw Error("Creation failed, path = '" + path + "' (OS Error: " + std::strerror(reason) +
              ", errno = " + std::to_string(reason) + ")");
}

void restrictToOwner(const std::string& path) {
  std::error_code error;
  // symlink_status judges a link named `path` by itself, not by its target.
  const fs::file_status status = fs::symlink_status(path, error);
  if (!error) restrictOne(path, status, error);
  if (error) throw Error("Cannot restrict " + path + ": " + error.message());
  // The closed folder already guards what is inside, so an entry that cannot be changed
  // (another account's file) is passed over.
  for (auto entry = fs::recursive_directory_iterator(path, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code skipped;
    const fs::file_status inner = entry->symlink_status(skipped);
    // Links, sockets and other special entries are left alone, and the iterator does not descend
    // into linked directories.
    if (fs::is_directory(inner) || fs::is_regular_file(inner)) {
      restrictOne(entry->path(), inner, skipped);
    }
  }
}

PrivateTempDir::PrivateTempDir(const std::string& parent) {
  std::string pattern = joinPath(parent, "quorix-XXXXXX");
  // g_mkdtemp_full replaces the trailing XXXXXX in `pattern` in place, so on success `pattern`
  // already holds the new folder's name.
  if (!g_mkdtemp_full(pattern.data(), static_cast<int>(ownerOnlyDirectoryMode))) {
    throw Error("Cannot create a temporary folder in " + parent + ": " + std::strerror(errno));
  }
  path_ = std::move(pattern);
}

PrivateTempDir::~PrivateTempDir() {
  std::error_code ignored;
  // Errors are ignored, so destruction never throws.
  fs::remove_all(path_, ignored);
}

}  // namespace tessel
