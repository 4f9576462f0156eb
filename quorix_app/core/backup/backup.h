#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorix_app/data/model/chat/chat_config.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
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

  // Replaces the local chats, profiles and tool settings with this backup's, when it is
  // newer than the local state or `force` is set. The state it replaces is kept in a safety
  // copy first; when that cannot be written, nothing changes.
  tessel::Task<void> merge(bool force = false) const;
};

}  // namespace quorix::backup
