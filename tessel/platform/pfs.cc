/*
 * Offers the app's platform operations as static calls that look up the registered ports:
 * clipboard copy and paste, file picking, reading a picked file, sharing and opening files. Tasks
 * that need no extra work return the port's task directly; file reads and writes are moved onto
 * the worker. Sharing either uses a given path or writes the bytes to a free name in the temporary
 * directory, then opens that path with its default application.
 */
#include "tessel/platform/pfs.h"

#include <filesystem>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/platform/clipboard.h"
#include "tessel/platform/file_selector.h"
#include "tessel/platform/launch.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/standard_dirs.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/strings.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;

}  // namespace

Task<void> Pfs::copy(store::Value value) {
  // Only string values can go to the clipboard; anything else throws before the port is asked.
  if (!value.is<std::string>()) {
    throw Error("Not supported type: " + value.typeName() + "(Type)");
  }
  co_await Ports::get<Clipboard>().setText(value.as<std::string>());
}

// The port's task is returned without wrapping, so this is not a coroutine and adds no frame.
Task<std::optional<std::string>> Pfs::paste() { return Ports::get<Clipboard>().text(); }

Task<std::optional<std::string>> Pfs::pickFile() { return Ports::get<FileSelector>().pickFile(); }

Task<std::optional<std::string>> Pfs::pickImage() { return Ports::get<FileSelector>().pickImage(); }

Task<std::optional<std::string>> Pfs::pickSavePath(std::string suggestedName) {
  return Ports::get<FileSelector>().pickSavePath(std::move(suggestedName));
}

Task<std::optional<std::string>> Pfs::pickFileString() {
  std::optional<std::string> path = co_await pickFile();
  // A cancelled choice gives no text and reads nothing.
  if (!path) co_return std::nullopt;
  // The path is copied into the lambda, which runs on the worker after this frame has suspended.
  auto read = [file = *path] { return readFileBytes(file); };
  co_return co_await onWorker(std::move(read));
}

// The name is split at its first dot for the base and at its last dot for the extension; for
// example "photo.png" in a directory that holds "photo.png" and "photo-1.png" gives "photo-2.png".
std::string Pfs::freeName(const std::string& directory, const std::string& name) {
  std::string path = joinPath(directory, name);
  const size_t firstDot = name.find('.');
  const size_t lastDot = name.rfind('.');
  const std::string base = firstDot == std::string::npos ? name : name.substr(0, firstDot);
  const std::string ext = lastDot == std::string::npos ? name : name.substr(lastDot + 1);
  // Checks the disk on each try, so a name taken between this check and a later write is not
  // detected.
  for (int n = 1; fs::exists(path); ++n) {
    path = joinPath(directory, base + "-" + std::to_string(n) + "." + ext);
  }
  return path;
}

Task<bool> Pfs::share(ShareArgs args) {
  std::string path;
  // A given path is opened as it is, and any bytes are not written.
  if (args.path) {
    path = *args.path;
  } else {
    path = freeName(Ports::get<StandardDirs>().temporary(), args.name);
    if (args.bytes) {
      auto write = [path, bytes = std::move(*args.bytes)] { writeFileBytes(path, bytes); };
      // The bytes are moved into the lambda, and the file is written on the worker before it is
      // opened.
      co_await onWorker(std::move(write));
    }
  }
  co_return co_await revealPath(std::move(path));
}

Task<bool> Pfs::revealPath(std::string path) { return launchFile(std::move(path)); }

}  // namespace tessel::platform
