#include "quorix_app/core/backup/backup.h"

#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "tessel/async/shared_work.h"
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

template <class Record, class Node>
std::vector<Record> decodeAll(Node list) {
  if (!list.isArray()) {
    list.skip();
    return {};
  }
  std::vector<Record> records;
  list.forEach([&](Node element) {
    if (auto record = decodeElement<Record>(element)) records.push_back(std::move(*record));
  });
  return records;
}

// An object of times by id; anything else, or a member that is not an integer, counts as none.
template <class Node>
tessel::store::EntryTimes readTimes(Node value) {
  if (!value.isObject()) {
    value.skip();
    return {};
  }
  return tessel::store::entryTimesFrom(value.toValue());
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
                           [&](Node value) { read.lastModTime = value.integer().value_or(0); }),
      tessel::json::member("deletedChats",
                           [&](Node value) { read.deletedChats = readTimes(value); }),
      tessel::json::member("configTimes",
                           [&](Node value) { read.configTimes = readTimes(value); }));
  return read;
}

// A backup as writeJson writes it, {"version":N,"history":[{"id":"…","items":[…]…},…],…},
// read with its chats shared between two threads. In a valid document the text
// },{"id":"…","items":[ only ever separates two chats, so the list of chats is cut there into
// stretches of about equal length, and each stretch, put between brackets, is read as a list
// of its own; the rest, with the chats cut out, is read as a backup without chats. The whole is
// exactly that document when every part reads as one JSON value. When a part does not, or the
// text has another form, there is none, and the document is read in one stream.
class WrittenForm {
 public:
  static std::optional<Backup> read(const tessel::json::PaddedText& document) {
    const std::string_view text = document.text();
    const size_t chatsStart = firstChat(text), chatsEnd = text.rfind(tailOpening);
    if (chatsStart == npos || chatsEnd == npos || chatsEnd < chatsStart) return std::nullopt;
    try {
      Backup backup = readWithoutChats(text, chatsStart, chatsEnd);
      backup.history = readChats(text, stretchStarts(text, chatsStart, chatsEnd));
      return backup;
    } catch (const tessel::json::ParseError&) {
      // A fault, or a chat's opening text met where no chat opens: the general reader tells.
      return std::nullopt;
    }
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  static constexpr std::string_view separator = "},{\"id\":\"";
  static constexpr std::string_view itemsKey = "\",\"items\":[";
  static constexpr std::string_view tailOpening = "],\"configs\":[";
  static constexpr size_t stretches = 64;
  // The list of chats lies in the document's object.
  static constexpr int32_t listDepth = 1;

  // Where the first chat opens, after {"version":N,"history":[.
  static size_t firstChat(std::string_view text) {
    constexpr std::string_view versionKey = "{\"version\":", historyKey = ",\"history\":[";
    if (!text.starts_with(versionKey)) return npos;
    size_t at = text.find_first_not_of("0123456789", versionKey.size());
    if (at == versionKey.size() || at == npos || text.substr(at, historyKey.size()) != historyKey) {
      return npos;
    }
    at += historyKey.size();
    return opensChat(text, at) ? at : npos;
  }

  // Whether a chat opens at `at`: {"id":"…","items":[ with an id without escapes.
  static bool opensChat(std::string_view text, size_t at) {
    constexpr std::string_view idKey = "{\"id\":\"";
    if (text.substr(at, idKey.size()) != idKey) return false;
    const size_t idEnd = text.find_first_of("\"\\", at + idKey.size());
    return idEnd != npos && text.substr(idEnd, itemsKey.size()) == itemsKey;
  }

  // Where the first chat at or after `from` opens; `end` when none does before it.
  static size_t nextChat(std::string_view text, size_t from, size_t end) {
    for (size_t at = text.find(separator, from < 2 ? 0 : from - 2); at < end;
         at = text.find(separator, at + 1)) {
      if (opensChat(text, at + 2)) return at + 2;
    }
    return end;
  }

  // Where stretches of about equal length start, each at a chat, and where the last one ends.
  static std::vector<size_t> stretchStarts(std::string_view text, size_t start, size_t end) {
    std::vector<size_t> starts{start};
    for (size_t stretch = 1; stretch < stretches; ++stretch) {
      const size_t next = nextChat(text, start + (end - start) * stretch / stretches, end);
      if (next > starts.back()) starts.push_back(next);
    }
    if (starts.back() != end) starts.push_back(end);
    return starts;
  }

  // The chats of all stretches, in order, read on two threads.
  static std::vector<chat::ChatHistory> readChats(std::string_view text,
                                                  const std::vector<size_t>& starts) {
    using Stretch = std::pair<size_t, size_t>;
    tessel::SharedWork<Stretch, std::vector<chat::ChatHistory>, tessel::json::PaddedText> reading(
        [text](const Stretch& stretch, tessel::json::PaddedText& list) {
          return readStretch(text, stretch.first, stretch.second, list);
        });
    for (size_t at = 0; at + 2 < starts.size(); ++at) reading.add({starts[at], starts[at + 1]});
    std::vector<chat::ChatHistory> chats;
    for (auto& stretch : reading.finish({starts[starts.size() - 2], starts.back()})) {
      chats.insert(chats.end(), std::make_move_iterator(stretch.begin()),
                   std::make_move_iterator(stretch.end()));
    }
    return chats;
  }

  // The chats from the one that opens at `from` to the one before `end`, where the next chat
  // opens or the list of chats ends, read as a list of their own made in `list`.
  static std::vector<chat::ChatHistory> readStretch(std::string_view text, size_t from, size_t end,
                                                    tessel::json::PaddedText& list) {
    // The last chat ends before the comma that separates it from the next.
    if (text[end] == '{') --end;
    list.assign({"[", text.substr(from, end - from), "]"});
    return tessel::json::readDocument(list, decodeAll<chat::ChatHistory, tessel::json::StreamNode>,
                                      listDepth);
  }

  // The document without its chats: the version, profiles and tools.
  static Backup readWithoutChats(std::string_view text, size_t chatsStart, size_t chatsEnd) {
    tessel::json::PaddedText rest;
    rest.assign({text.substr(0, chatsStart), text.substr(chatsEnd)});
    return tessel::json::readDocument(rest, readBackup<tessel::json::StreamNode>);
  }
};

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
  // Members a reader from before they were written skips.
  out.key("deletedChats");
  out.value(tessel::store::toValue(deletedChats));
  out.key("configTimes");
  out.value(tessel::store::toValue(configTimes));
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
  if (auto read = WrittenForm::read(text)) return std::move(*read);
  // Read as the text streams by, straight into records: a backup can be hundreds of megabytes.
  return tessel::json::readDocument(text, [](tessel::json::StreamNode json) {
    if (!json.isObject()) throw tessel::Error("The backup is not a JSON object");
    return readBackup(json);
  });
}

}  // namespace quorix::backup
