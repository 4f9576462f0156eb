#include "quorix_app/core/backup/backup.h"

#include "tessel/json/json.h"

// The backup's document form, apart from the stores so parsers can be tested on their own.
namespace quorix::backup {
namespace {

using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

template <class Record>
std::vector<Record> decodeAll(const Value* list) {
  std::vector<Record> records;
  if (!list || !list->is<List>()) return records;
  for (const Value& element : list->as<List>()) {
    if (!element.is<Map>()) continue;
    try {
      records.push_back(Record::fromJson(element));
    } catch (const tessel::Error&) {
      // An element that does not decode is dropped; the rest of the backup stands.
    }
  }
  return records;
}

int64_t integerOr(const Value& json, std::string_view key, int64_t fallback) {
  const Value* member = json.find(key);
  const int64_t* integer = member ? member->tryAs<int64_t>() : nullptr;
  return integer ? *integer : fallback;
}

}  // namespace

Value Backup::toJson() const {
  List chats;
  chats.reserve(history.size());
  for (const auto& chat : history) chats.push_back(chat.toJson());
  List profiles;
  profiles.reserve(configs.size());
  for (const auto& config : configs) profiles.push_back(config.toJson());
  return Value(Map{{"version", Value(version)},
                   {"history", Value(std::move(chats))},
                   {"configs", Value(std::move(profiles))},
                   {"tools", Value(tools)},
                   {"lastModTime", Value(lastModTime)}});
}

Backup Backup::fromJson(const Value& json) {
  Backup read;
  read.version = integerOr(json, "version", 1);
  read.lastModTime = integerOr(json, "lastModTime", 0);
  read.configs = decodeAll<chat::ChatConfig>(json.find("configs"));
  read.history = decodeAll<chat::ChatHistory>(json.find("history"));
  if (const Value* tools = json.find("tools"); tools && tools->is<Map>())
    read.tools = tools->as<Map>();
  return read;
}

Backup Backup::fromJsonString(std::string_view text) {
  const Value json = tessel::json::parse(text);
  if (!json.is<Map>()) throw tessel::Error("The backup is not a JSON object");
  return fromJson(json);
}

}  // namespace quorix::backup
