/*
 * Lists and deletes the files the app keeps for each kind of resource. Both operations pick the
 * kind's folder with folderOf, build each path through joinPlainName, and run the file-system work
 * on a worker through onWorker.
 */
#include "quorix_app/core/res/res_files.h"

#include <filesystem>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"

namespace quorix::res {

namespace fs = std::filesystem;

// Every kind other than image maps to the audio folder.
const std::string& folderOf(ResType type) {
  return type == ResType::image ? tessel::Paths::img() : tessel::Paths::audio();
}

tessel::Task<std::vector<std::string>> listRes(ResType type) {
  // The folder is captured by value because the lambda runs on the worker.
  auto list = [folder = folderOf(type)] {
    std::vector<std::string> paths;
    // directory_iterator throws std::filesystem::filesystem_error when the folder cannot be
    // opened.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (auto path = tessel::joinPlainName(folder, entry.path().filename().string())) {
        paths.push_back(std::move(*path));
      }
    }
    return paths;
  };
  co_return co_await tessel::onWorker(std::move(list));
}

tessel::Task<std::string> deleteRes(ResType type, std::string name) {
  const std::optional<std::string> path = tessel::joinPlainName(folderOf(type), name);
  // Fails before any file work when joinPlainName yields nothing.
  if (!path) throw tessel::Error("Not a file of the app: " + name);
  auto remove = [path = *path] {
    tessel::removeFile(path);
    return path;
  };
  co_return co_await tessel::onWorker(std::move(remove));
}

}  // namespace quorix::res
