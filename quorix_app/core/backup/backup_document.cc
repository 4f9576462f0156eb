#include "quorix_app/core/backup/backup.h"

#include "tessel/json/json.h"
#include "tessel/json/node.h"
#include "tessel/json/sink.h"

// The backup's document form, apart from the stores so parsers can be tested on their own.
namespace quorix::backup {
namespace {

using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

template <class Record>
Record decode(const tessel::json::ValueNode& node) {
  return Record::fromJson(node.value());
}
template <class Record>
Record decode(const tessel::json::ElementNode& node) {
  return Record::fromJson(node);
}

template <class Record, class Node>
std::vector<Record> decodeAll(const std::optional<Node>& list) {
  std::vector<Record> records;
  if (!list || !list->isArray()) return records;
  list->forEach([&](const Node& element) {
    if (!element.isObject()) return;
    try {
      records.push_back(decode<Record>(element));
    } catch (const tessel::Error&) {
      // An element that does not decode is dropped; the rest of the backup stands.
    }
  });
  return records;
}

// The reading rules, over either kind of node.
template <class Node>
Backup readBackup(const Node& json) {
  const auto integerOr = [&json](std::string_view key, int64_t fallback) {
    const auto member = json.member(key);
    return member ? member->integer().value_or(fallback) : fallback;
  };
  Backup read;
  read.version = integerOr("version", 1);
  read.lastModTime = integerOr("lastModTime", 0);
  read.configs = decodeAll<chat::ChatConfig>(json.member("configs"));
  read.history = decodeAll<chat::ChatHistory>(json.member("history"));
  if (const auto tools = json.member("tools"); tools && tools->isObject()) {
    read.tools = tools->toValue().template as<Map>();
  }
  return read;
}

}  // namespace

void Backup::writeJson(tessel::json::Sink& out) const {
  out.beginObject();
  out.integerField("version", version);
  out.key("history");
  out.beginArray();
  for (const auto& chat : history) chat.writeJson(out);
  out.endArray();
  out.key("configs");
  out.beginArray();
  for (const auto& config : configs) config.writeJson(out);
  out.endArray();
  out.key("tools");
  out.value(Value(tools));
  out.integerField("lastModTime", lastModTime);
  out.endObject();
}

Value Backup::toJson() const {
  tessel::json::ValueSink sink;
  writeJson(sink);
  return sink.take();
}

std::string Backup::toJsonString() const {
  tessel::json::TextSink sink;
  writeJson(sink);
  return sink.take();
}

Backup Backup::fromJson(const Value& json) { return readBackup(tessel::json::ValueNode(json)); }

Backup Backup::fromJsonString(std::string_view text) {
  // Read straight from the parser's elements: a backup can be hundreds of megabytes.
  simdjson::dom::parser parser;
  const tessel::json::ElementNode json = tessel::json::parseDocument(parser, text);
  if (!json.isObject()) throw tessel::Error("The backup is not a JSON object");
  return readBackup(json);
}

}  // namespace quorix::backup
