#include "quorix_app/core/backup/backup.h"

#include "tessel/json/fields.h"
#include "tessel/json/node.h"
#include "tessel/json/sink.h"
#include "tessel/json/stream_node.h"

// The backup's document form, apart from the stores so parsers can be tested on their own.
namespace quorix::backup {
namespace {

using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

template <class Record>
Record decode(tessel::json::ValueNode node) {
  return Record::fromJson(node.value());
}
template <class Record>
Record decode(tessel::json::StreamNode node) {
  return Record::fromJson(node);
}

// The record of one element of "history" or "configs"; none for one that is dropped.
template <class Record, class Node>
std::optional<Record> decodeElement(Node element) {
  if (!element.isObject()) {
    element.skip();
    return std::nullopt;
  }
  try {
    return decode<Record>(element);
  } catch (const tessel::json::FieldError&) {
    // An element that does not decode is dropped; the rest of the backup stands.
    return std::nullopt;
  }
}

template <class Record>
std::vector<Record> decodeEach(tessel::json::ValueNode list) {
  std::vector<Record> records;
  list.forEach([&](tessel::json::ValueNode element) {
    if (auto record = decodeElement<Record>(element)) records.push_back(std::move(*record));
  });
  return records;
}
// Decoding the chats is most of reading a large document: the elements are shared with a
// second thread.
template <class Record>
std::vector<Record> decodeEach(tessel::json::StreamNode list) {
  return list.readShared<Record>(decodeElement<Record, tessel::json::StreamNode>);
}

template <class Record, class Node>
std::vector<Record> decodeAll(Node list) {
  if (!list.isArray()) {
    list.skip();
    return {};
  }
  return decodeEach<Record>(list);
}

// The reading rules, over either kind of node, members in the order they are written.
template <class Node>
Backup readBackup(Node json) {
  Backup read;
  read.version = 1;
  tessel::json::readMembers(
      json,
      tessel::json::member("version",
                           [&](Node value) { read.version = value.integer().value_or(1); }),
      tessel::json::member("history",
                           [&](Node value) { read.history = decodeAll<chat::ChatHistory>(value); }),
      tessel::json::member("configs",
                           [&](Node value) { read.configs = decodeAll<chat::ChatConfig>(value); }),
      tessel::json::member("tools",
                           [&](Node value) {
                             if (value.isObject()) {
                               read.tools = value.toValue().template as<Map>();
                             } else {
                               value.skip();
                             }
                           }),
      tessel::json::member("lastModTime",
                           [&](Node value) { read.lastModTime = value.integer().value_or(0); }));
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
  return fromJsonString(tessel::json::PaddedText(text));
}

Backup Backup::fromJsonString(const tessel::json::PaddedText& text) {
  // Read as the text streams by, straight into records: a backup can be hundreds of megabytes.
  return tessel::json::readDocument(text, [](tessel::json::StreamNode json) {
    if (!json.isObject()) throw tessel::Error("The backup is not a JSON object");
    return readBackup(json);
  });
}

}  // namespace quorix::backup
