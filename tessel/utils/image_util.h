#pragma once

#include <optional>
#include <string>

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
  // The picture in `bytes`, whatever their format, decoded on a worker; fails with
  // "Invalid image" when they do not decode.
  static Task<ObjectRef<GdkPixbuf>> decode(std::string bytes);
};

}  // namespace tessel
