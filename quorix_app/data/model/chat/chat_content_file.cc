#include "quorix_app/data/model/chat/chat_content_file.h"

#include <glib.h>

#include <filesystem>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"

namespace quorix::chat {

tessel::Task<void> deleteFile(ChatContent piece) {
  if (piece.type == ChatContentType::text) co_return;
  std::string path;
  if (piece.raw.starts_with("/")) {
    path = piece.raw;
  } else if (piece.raw.starts_with("file://")) {
    gchar* local = g_filename_from_uri(piece.raw.c_str(), nullptr, nullptr);
    if (!local) throw tessel::Error("Invalid file URL: " + piece.raw);
    path = local;
    g_free(local);
  } else {
    throw tessel::Error("No file service to delete " + piece.raw);
  }
  auto remove = [path] {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) throw tessel::Error("Failed to delete " + path + ": " + error.message());
  };
  co_await tessel::onWorker(std::move(remove));
}

}  // namespace quorix::chat
