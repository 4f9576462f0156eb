/*
 * Computes the app's data folder and the paths under it once, at start, and serves them afterwards
 * from one shared set of late-set strings. `init` first awaits `getDoc`, which picks the folder
 * from HOME, then creates it, pulls old box files in from the documents directory and closes it to
 * other accounts on a worker thread. Each subfolder is then created in turn by `initDir`. The
 * accessors only read what `init` stored, so they belong after it completes; `temp` alone is
 * looked up separately on first use.
 */
#include "tessel/utils/paths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tessel/async/worker.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/standard_dirs.h"
#include "tessel/utils/late.h"
#include "tessel/utils/private_files.h"
#include "tessel/utils/strings.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Each Late is given the name of the path it will hold.
struct Fields {
  Late<std::string> doc{"doc"}, dl{"dl"}, file{"file"}, audio{"audio"}, video{"video"},
      img{"img"}, cache{"cache"}, font{"font"}, bakName{"bakName"}, bak{"bak"};
};

// One shared instance, built on first call, which `init` fills and the accessors read.
Fields& fields() {
  static Fields instance;
  return instance;
}

// Creates `path` for its owner alone, with its missing parents when `parents` is set; the
// parents are shared folders such as ~/.config and keep the usual mode.
void createDirectory(const std::string& path, bool parents = false) {
  std::error_code error;
  // An existing directory is returned early and its mode is not touched here.
  if (fs::is_directory(path, error)) return;
  const fs::path parent = fs::path(path).parent_path();
  // Errors making the parents are ignored; a parent that is still missing surfaces as a failure of
  // `createPrivateDirectory`.
  if (parents && !parent.empty()) fs::create_directories(parent, error);
  createPrivateDirectory(path);
}

bool isBoxFileName(const std::string& name) {
  // Four stores, each with a plain and an `_enc` name, fill exactly the eight slots, e.g.
  // "history.hive" and "history_enc.hive".
  static const std::array<std::string, 8> names = [] {
    std::array<std::string, 8> all;
    size_t i = 0;
    for (const char* store : {"setting", "history", "config", "tool"}) {
      all[i++] = std::string(store) + ".hive";
      all[i++] = std::string(store) + "_enc.hive";
    }
    return all;
  }();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Earlier versions kept the boxes in the documents directory; they belong in `doc`.
void moveBoxFiles(const std::string& documents, const std::string& doc) {
  std::error_code error;
  // Nothing moves when no documents directory is known or it is the data folder itself; a missing
  // folder sets `error` and makes the loop below end at once.
  if (documents.empty() || fs::equivalent(documents, doc, error)) return;
  for (const auto& entry : fs::directory_iterator(documents, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !isBoxFileName(name)) continue;
    const fs::path target = joinPath(doc, name);
    fs::rename(entry.path(), target, error);
    // rename cannot cross file systems, so the file is then copied over any existing one and the
    // source removed; these two calls throw on failure instead of setting `error`.
    if (error == std::errc::cross_device_link) {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
      fs::remove(entry.path());
    } else if (error) {
      throw Error("Failed to move " + entry.path().string() + ": " + error.message());
    }
  }
}

}  // namespace

Task<std::string> Paths::getDoc() {
  const char* home = std::getenv("HOME");
  // Without HOME, the folder is relative to the working directory.
  std::string doc = home ? joinPath(joinPath(home, ".config"), "Quorix") : ".Quorix_data";
  // Looked up here, on the calling thread; only `prepare` runs on the worker.
  std::string documents = platform::Ports::get<platform::StandardDirs>().documents();
  auto prepare = [doc, documents] {
    // A fresh account may have no configuration directory yet.
    createDirectory(doc, true);
    moveBoxFiles(documents, doc);
    // A file system that keeps no modes (a shared or FAT drive) still holds the data.
    std::exception_ptr notRestricted;
    try {
      restrictToOwner(doc);
    } catch (...) {
      notRestricted = std::current_exception();
    }
    return notRestricted;
  };
  // Only a failure to restrict comes back as a value and is logged; failures to create or move are
  // not caught inside `prepare`.
  if (const std::exception_ptr notRestricted = co_await onWorker(std::move(prepare))) {
    Loggers::app().warning("The data folder stays open to other accounts", notRestricted);
  }
  co_return doc;
}

Task<std::string> Paths::initDir(std::string doc, std::string name) {
  std::string path = joinPath(doc, name);
  auto create = [path] { createDirectory(path); };
  co_await onWorker(std::move(create));
  co_return path;
}

Task<void> Paths::init() {
  Fields& f = fields();
  // The data folder must be set first, as every path below is built from it.
  f.doc.set(co_await getDoc());
  const std::string& base = f.doc.get();
  f.dl.set(co_await initDir(base, "dl"));
  f.file.set(co_await initDir(base, "file"));
  f.audio.set(co_await initDir(base, "audio"));
  f.video.set(co_await initDir(base, "video"));
  f.img.set(co_await initDir(base, "img"));
  f.cache.set(co_await initDir(base, "cache"));
  // The font and backup are file paths only; nothing is created for them.
  f.font.set(joinPath(base, "font.ttf"));
  f.bakName.set("Quorix_bak.json");
  // Built from `bakName`, so the two always agree.
  f.bak.set(joinPath(base, f.bakName.get()));
}

const std::string& Paths::doc() { return fields().doc.get(); }
const std::string& Paths::dl() { return fields().dl.get(); }
const std::string& Paths::file() { return fields().file.get(); }
const std::string& Paths::audio() { return fields().audio.get(); }
const std::string& Paths::video() { return fields().video.get(); }
const std::string& Paths::img() { return fields().img.get(); }
const std::string& Paths::cache() { return fields().cache.get(); }
const std::string& Paths::font() { return fields().font.get(); }
const std::string& Paths::bakName() { return fields().bakName.get(); }
const std::string& Paths::bak() { return fields().bak.get(); }

// Independent of `init`; cached in a function-local static after the first lookup.
const std::string& Paths::temp() {
  static const std::string instance = platform::Ports::get<platform::StandardDirs>().temporary();
  return instance;
}

}  // namespace tessel
