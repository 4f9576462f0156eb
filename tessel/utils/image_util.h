#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessel/async/task.h"
#include "tessel/utils/object_ref.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace tessel {

// Makes pictures smaller by re-encoding them as JPEG.
struct ImageUtil {
  // Decodes `bytes` as `mime` says (any other image type: as the bytes say) and encodes the
  // picture, a GIF's first frame, as JPEG at the encoder's default quality. Fails with
  // "No decoder for: " for a type that is no image and "Invalid image" for bytes that do
  // not decode.
  static Task<std::string> compress(std::string bytes, std::optional<std::string> mime);
  static bool isImage(std::string_view mime) { return mime.starts_with("image"); }
  // Whether `bytes` start as a JPEG file does.
  static bool isJpeg(std::string_view bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }
  // Whether the PNG in `png` is within JPEG's 65,535 pixels a side; bytes that are no PNG
  // are left to the encoder to judge.
  static bool fitsJpeg(std::string_view png);
  // The picture in `bytes`, whatever their format, decoded on a worker; fails with
  // "Invalid image" when they do not decode.
  static Task<ObjectRef<GdkPixbuf>> decode(std::string bytes);
};

}  // namespace tessel
