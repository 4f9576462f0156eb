#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/backup/chat_merge.h"
#include "quorix_app/data/model/chat/chat_config.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/data/store/history_store.h"
#include "tessel/async/task.h"
#include "tessel/store/entry_times.h"
#include "tessel/store/value.h"

namespace tessel::json {
class PaddedText;
class Sink;
}  // namespace tessel::json

namespace quorix::backup {

// Everything that travels between installations: chats, profiles and tool settings.
struct Backup {
  static constexpr int64_t currentVersion = 2;

  int64_t version = currentVersion;
  std::vector<chat::ChatHistory> history;
  std::vector<chat::ChatConfig> configs;
  tessel::store::Map tools;
  int64_t lastModTime = 0;
  // When chats were deleted; a document from before they were kept has none.
  store::Tombstones deletedChats;
  // When each profile last changed or was deleted.
  tessel::store::EntryTimes configTimes;

  // A snapshot of the local stores, which another thread may read.
  static Backup loadFromStore();
  // The document of the local state.
  static tessel::Task<std::string> backup();
  // Writes the document of the local state to the backup file, readable by the user only.
  static tessel::Task<void> backupToFile();
  // Writes the document of the local state to a new safety copy beside the backup file;
  // returns its path.
  static tessel::Task<std::string> saveSafetyCopy();

  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  // The document's text, written without building the value tree first.
  std::string toJsonString() const;
  static Backup fromJson(const tessel::store::Value& json);
  // Fails when `text` is not a JSON object. Needs nothing else: run it on a worker.
  static Backup fromJsonString(std::string_view text);
  // The same without copying the text first.
  static Backup fromJsonString(const tessel::json::PaddedText& text);

  // What a merge did to the local state.
  struct MergeReport {
    size_t added = 0;
    size_t replaced = 0;
    size_t removed = 0;
    size_t conflicts = 0;
    // The copy of the state before the merge, when it replaced or deleted something.
    std::optional<std::string> safetyCopy;
  };

  // Merges this backup into the local state: chats by id, the later change winning, unless a
  // deletion is later still (see planChatMerge); profiles and tool settings entry by entry.
  // The state it replaces or deletes is kept in a safety copy first; when that cannot be
  // written, nothing changes.
  tessel::Task<MergeReport> merge(MergeMode mode) const;
  // The server's copy, merged as a sync does.
  tessel::Task<void> mergeFromRemote() const;
  // Makes the local state exactly this backup's, after a safety copy; the default profile and
  // the current profile's choice stay.
  tessel::Task<MergeReport> replaceLocal() const;
};

}  // namespace quorix::backup
