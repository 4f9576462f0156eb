#include "tessel/utils/file_bytes.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tessel/error/error.h"

namespace tessel {

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Cannot open file, path = '" + path + "' (" + std::strerror(errno) + ")");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string readAssetBytes(const std::string& address) {
  GError* error = nullptr;
  GBytes* data =
      g_resources_lookup_data(("/" + address).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  throwIfError(error);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
  std::string copy(bytes, size);
  g_bytes_unref(data);
  return copy;
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw Error("Cannot write file, path = '" + path + "'");
}

void removeFile(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) throw Error("Failed to delete " + path + ": " + error.message());
}

}  // namespace tessel
