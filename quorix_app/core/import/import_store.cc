#include "quorix_app/core/import/import_store.h"

#include <cstdio>
#include <memory>
#include <set>

#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/utils/file_bytes.h"

namespace quorix::import {
namespace {

std::set<std::string> storedChatNames() {
  std::set<std::string> names;
  for (const auto& [id, chat] : store::Stores::history().fetchAll()) {
    if (chat->name) names.insert(*chat->name);
  }
  return names;
}

void removeFiles(const std::vector<PendingImage>& images) {
  for (const PendingImage& image : images) std::remove(image.path.c_str());
}

}  // namespace

tessel::Task<size_t> storeImported(ImportReport report, bool skipSameTitle) {
  const std::set<std::string> taken = skipSameTitle ? storedChatNames() : std::set<std::string>{};
  std::vector<std::string> stored;
  try {
    co_await tessel::onWorker([images = report.images] {
      try {
        for (const PendingImage& image : images) tessel::writeFileBytes(image.path, image.bytes);
      } catch (...) {
        removeFiles(images);
        throw;
      }
      return 0;
    });
    for (chat::ChatHistory& chat : report.chats) {
      if (skipSameTitle && chat.name && taken.contains(*chat.name)) continue;
      stored.push_back(chat.id);
      chat.items.pack();
      co_await store::Stores::history().put(std::make_shared<chat::ChatHistory>(std::move(chat)));
    }
  } catch (...) {
    // Taken back without tombstones: no other copy should forget these chats.
    for (const std::string& id : stored) tessel::spawn(store::Stores::history().removeMerged(id));
    removeFiles(report.images);
    throw;
  }
  co_return stored.size();
}

}  // namespace quorix::import
