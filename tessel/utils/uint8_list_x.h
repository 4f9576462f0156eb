#pragma once

#include <string>

#include "tessel/async/task.h"

namespace tessel {

// Operations on picked bytes.
struct Uint8ListX {
  // The MD5 digest as 32 lower-case hexadecimal digits, computed on a worker.
  static Task<std::string> md5Sum(std::string bytes);
  // Stores `bytes` in the app's file directory under their digest, with the extension of the
  // type their content shows; pictures are stored re-encoded as JPEG. The stored path.
  static Task<std::string> save(std::string bytes);
  // The usual extension of a media type, or none for types without one here.
  static std::optional<std::string> extensionOf(std::string_view mime);
};

}  // namespace tessel
