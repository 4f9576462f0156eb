/*
 * Stores picked bytes in the app's file directory, named by their MD5 digest plus an extension for
 * the type their content shows. save gets the digest from md5Sum on a worker and writes the raw
 * bytes there on a worker. It then guesses the media type from the first bytes through GIO and
 * maps that type to an extension through kExtensions. Picture bytes are overwritten with the
 * output of ImageUtil::compress, and the file is renamed to carry the extension. Bytes whose type
 * is unknown, uncertain or not in the table keep the bare digest path.
 */
#include "tessel/utils/uint8_list_x.h"

#include <gio/gio.h>

#include <array>
#include <filesystem>
#include <optional>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/image_util.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"

namespace tessel {
namespace {

// A lookup takes the first matching type; both icon types map to "ico".
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kExtensions{{
    {"image/png", "png"},        {"image/jpeg", "jpg"},
    {"image/gif", "gif"},        {"image/webp", "webp"},
    {"image/tiff", "tiff"},      {"image/bmp", "bmp"},
    {"image/x-icon", "ico"},     {"image/vnd.microsoft.icon", "ico"},
    {"image/svg+xml", "svg"},    {"image/heif", "heif"},
    {"image/avif", "avif"},      {"application/pdf", "pdf"},
    {"application/zip", "zip"},  {"application/gzip", "gz"},
    {"audio/mpeg", "mp3"},       {"audio/x-wav", "wav"},
    {"audio/ogg", "ogg"},        {"audio/flac", "flac"},
    {"audio/mp4", "m4a"},        {"video/mp4", "mp4"},
    {"video/webm", "webm"},      {"video/quicktime", "mov"},
    {"video/x-matroska", "mkv"}, {"application/x-7z-compressed", "7z"},
}};

// The media type the content's first bytes show, by the desktop's magic-number table.
std::optional<std::string> sniff(const std::string& bytes) {
  gboolean uncertain = false;
  // Only the first 100 bytes are passed and no file name is given, so the guess rests on the
  // content alone.
  gchar* type = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(bytes.data()),
                                     std::min<size_t>(bytes.size(), 100), &uncertain);
  gchar* mime = g_content_type_get_mime_type(type);
  g_free(type);
  std::optional<std::string> result;
  // An uncertain guess or the generic octet-stream type counts as no type, so such bytes end up
  // without an extension.
  if (mime && !uncertain && std::string_view(mime) != "application/octet-stream") result = mime;
  g_free(mime);
  return result;
}

}  // namespace

std::optional<std::string> Uint8ListX::extensionOf(std::string_view mime) {
  for (const auto& [type, extension] : kExtensions) {
    // An exact, case-sensitive match over the table, so "image/PNG" finds nothing.
    if (type == mime) return std::string(extension);
  }
  return std::nullopt;
}

Task<std::string> Uint8ListX::md5Sum(std::string bytes) {
  // The bytes are moved into the lambda, so the worker hashes a copy that the lambda owns.
  auto digest = [bytes = std::move(bytes)] {
    gchar* hex = g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(hex);
    g_free(hex);
    return text;
  };
  co_return co_await onWorker(std::move(digest));
}

Task<std::string> Uint8ListX::save(std::string bytes) {
  // The name is the digest alone, so the same bytes saved twice are written to the same path.
  const std::string path = joinPath(Paths::file(), co_await md5Sum(bytes));
  auto write = [path, bytes] { writeFileBytes(path, bytes); };
  co_await onWorker(std::move(write));
  const std::optional<std::string> mime = sniff(bytes);
  const std::optional<std::string> ext = mime ? extensionOf(*mime) : std::nullopt;
  if (!ext) co_return path;
  const std::string newPath = path + "." + *ext;
  if (ImageUtil::isImage(*mime)) {
    // compress is awaited before the worker runs. Its output replaces the file's contents, and the
    // rename below still uses the extension found for the original type.
    auto rewrite = [path, jpeg = co_await ImageUtil::compress(std::move(bytes), mime)] {
      writeFileBytes(path, jpeg);
    };
    co_await onWorker(std::move(rewrite));
  }
  // Throws std::filesystem::filesystem_error if the rename fails, so the digest-named file is left
  // behind.
  std::filesystem::rename(path, newPath);
  co_return newPath;
}

}  // namespace tessel
