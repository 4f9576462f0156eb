/*
 * Turns a content piece's raw text into a local file path. For pieces whose file lies directly in
 * the app's image, audio or attachment folder, it deletes that file on a worker thread.
 */
#include "quorix_app/data/model/chat/chat_content_file.h"

#include <glib.h>

#include <array>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/format.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"

namespace quorix::chat {

std::optional<std::string> localPathOf(const std::string& raw) {
  if (!tessel::isFileUrl(raw)) return std::nullopt;
  // A plain absolute path is taken as it is. A file URL is decoded by GLib, which returns null
  // when it cannot decode it and otherwise a string that must be freed with g_free.
  if (raw.starts_with("/")) return raw;
  gchar* local = g_filename_from_uri(raw.c_str(), nullptr, nullptr);
  if (!local) return std::nullopt;
  std::string path(local);
  g_free(local);
  return path;
}

std::optional<std::string> appFileOf(const std::string& raw) {
  const std::optional<std::string> path = localPathOf(raw);
  if (!path) return std::nullopt;
  const size_t slash = path->rfind('/');
  // Only the folder that directly holds the file must equal an app folder. A file right inside the
  // image folder matches; a file in a subfolder of it does not.
  const std::string_view folder = std::string_view(*path).substr(0, slash);
  const std::array<const std::string*, 3> appFolders = {
      &tessel::Paths::img(), &tessel::Paths::audio(), &tessel::Paths::file()};
  for (const std::string* appFolder : appFolders) {
    if (folder == *appFolder) return tessel::joinPlainName(*appFolder, path->substr(slash + 1));
  }
  return std::nullopt;
}

tessel::Task<void> deleteFile(ChatContent piece) {
  if (piece.type == ChatContentType::text) co_return;
  if (!tessel::isFileUrl(piece.raw)) throw tessel::Error("No file service to delete " + piece.raw);
  const std::optional<std::string> path = appFileOf(piece.raw);
  if (!path) throw tessel::Error("Not a file of the app: " + piece.raw);
  auto remove = [path = *path] { tessel::removeFile(path); };
  // The removal runs on a worker thread, so the file system call stays off the calling thread.
  co_await tessel::onWorker(std::move(remove));
}

}  // namespace quorix::chat
