#include "quorix_app/core/import/import_store.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/utils/file_bytes.h"

namespace quorix::import {
namespace {

using chat::ChatContent;
using chat::ChatHistory;
using chat::ChatHistoryItem;

// A message as a person reads it: who said it, when, and its words. Piece ids are new in every
// import and a picture's file is written anew, so neither tells two messages apart.
bool sameMessage(const ChatHistoryItem& one, const ChatHistoryItem& other) {
  return one.role == other.role && one.createdAt == other.createdAt &&
         std::ranges::equal(
             one.content, other.content, [](const ChatContent& a, const ChatContent& b) {
               return a.type == b.type && (a.type != chat::ChatContentType::text || a.raw == b.raw);
             });
}

// Whether `stored` holds the conversation `imported` brings. Titles cannot tell: many
// different chats are called "New Chat". The count and the last time are known without
// reading the stored messages, so only likely twins are compared message by message.
bool sameConversation(const ChatHistory& stored, const ChatHistory& imported) {
  if (stored.items.size() != imported.items.size() ||
      stored.items.lastCreatedAt() != imported.items.lastCreatedAt()) {
    return false;
  }
  return std::ranges::equal(*stored.items.pin(), *imported.items, sameMessage);
}

bool alreadyHere(const store::ChatList& stored, const ChatHistory& imported) {
  return std::ranges::any_of(stored, [&](const auto& entry) {
    return entry.first == imported.id || sameConversation(*entry.second, imported);
  });
}

void removeFiles(const std::vector<PendingImage>& images) {
  for (const PendingImage& image : images) std::remove(image.path.c_str());
}

}  // namespace

tessel::Task<ImportStored> storeImported(ImportReport report, bool skipPresent) {
  const store::ChatList here =
      skipPresent ? store::Stores::history().fetchAll() : store::ChatList{};
  std::vector<std::string> stored;
  size_t skipped = 0;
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
      if (skipPresent && alreadyHere(here, chat)) {
        ++skipped;
        continue;
      }
      stored.push_back(chat.id);
      auto imported = std::make_shared<chat::ChatHistory>(std::move(chat));
      co_await store::Stores::history().put(imported);
      // On disk now: one chat at a time is held, not the whole import twice.
      imported->items.release();
    }
  } catch (...) {
    // Taken back without tombstones: no other copy should forget these chats.
    for (const std::string& id : stored) tessel::spawn(store::Stores::history().removeMerged(id));
    removeFiles(report.images);
    throw;
  }
  co_return ImportStored{stored.size(), skipped};
}

}  // namespace quorix::import
