/*
 * Reads whole files and the app's bundled resources into strings, writes and deletes files, and
 * turns each failure into an Error that names the path and gives the system's reason.
 */
#include "tessel/utils/file_bytes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tessel/error/error.h"
#include "tessel/utils/file_descriptor.h"
#include "tessel/utils/private_files.h"

namespace tessel {

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Cannot open file, path = '" + path + "' (" + std::strerror(errno) + ")");
  // The iterator pair copies every byte up to the end of the file, so an empty file gives an empty
  // string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string readAssetBytes(const std::string& address) {
  GError* error = nullptr;
  // Resource paths are absolute, so "assets/x.png" is looked up as "/assets/x.png".
  GBytes* data =
      g_resources_lookup_data(("/" + address).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  throwIfError(error);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
  // The GBytes owns the data, so the bytes are copied before its reference is dropped.
  std::string copy(bytes, size);
  g_bytes_unref(data);
  return copy;
}

void writeFileBytes(const std::string& path, std::string_view bytes, FileAccess access) {
  const bool ownerOnly = access == FileAccess::ownerOnly;
  const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                 ownerOnly ? ownerOnlyFileMode : 0666));
  const auto fail = [&path] {
    throw Error("Cannot write file, path = '" + path + "' (" + std::strerror(errno) + ")");
  };
  if (fd.get() < 0) fail();
  // A file written by an earlier version keeps its mode through O_TRUNC.
  if (ownerOnly && ::fchmod(fd.get(), ownerOnlyFileMode) != 0) fail();
  // write may take fewer bytes than it is given, so the loop drops what went out and sends the
  // rest again; a write interrupted by a signal is repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail();
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void removeFile(const std::string& path) {
  std::error_code error;
  // With an error_code, a path that does not exist is no error: remove just returns false.
  std::filesystem::remove(path, error);
  if (error) throw Error("Failed to delete " + path + ": " + error.message());
}

}  // namespace tessel
