#pragma once

#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace tessel::platform {

// The few platform operations the app needs, over the registered ports.
struct Pfs {
  // "Linux" on this build.
  static constexpr const char* typeText = "Linux";

  // Puts a text on the clipboard; any other value fails with "Not supported type: ".
  static Task<void> copy(store::Value value);
  static Task<std::optional<std::string>> paste();

  static Task<std::optional<std::string>> pickFile();
  static Task<std::optional<std::string>> pickImage();
  // Where to save a file offered as `suggestedName`; none when cancelled.
  static Task<std::optional<std::string>> pickSavePath(std::string suggestedName);
  // The chosen file's content read as UTF-8 text.
  static Task<std::optional<std::string>> pickFileString();

  struct ShareArgs {
    std::optional<std::string> bytes;
    std::optional<std::string> path;
    std::string name = "tessel_share";
    std::optional<std::string> mime;
  };
  // Hands a file to the desktop: `path` as it is, or `bytes` written to a free name in the
  // temporary directory; then opens it. Whether an application took it.
  static Task<bool> share(ShareArgs args);
  // Opens `path` in its default application; whether one took it. A failure is logged for
  // the caller to tell the person.
  static Task<bool> revealPath(std::string path);

  // `name` in `directory`, or the first of base-1.ext, base-2.ext, ... that does not exist.
  static std::string freeName(const std::string& directory, const std::string& name);
};

}  // namespace tessel::platform
