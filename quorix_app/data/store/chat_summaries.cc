/*
 * Turns a stored chat record into a small map of what the chat list needs, and back again.
 * summarize drops the messages and keeps the name, settings, count, last message time and change
 * stamps. expand rebuilds a ChatHistory whose items are a StoredItems pointing at the chat's row,
 * so the messages are read only later. Values that are not chat records get no summary.
 */
#include "quorix_app/data/store/chat_summaries.h"

#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/data/model/chat/stored_items.h"
#include "tessel/store/value_codec.h"

namespace quorix::store {
namespace {

using chat::ChatHistory;
using tessel::store::DateTime;
using tessel::store::DecodeError;
using tessel::store::Map;
using tessel::store::Value;

// Reads a summary field of type T. It gives nullptr when the field is stored as null and the typed
// value when present. A missing field, or one of another type, throws DecodeError, so a summary
// without "name" fails while "name": null gives nullptr.
template <class T>
const T* field(const Value& summary, std::string_view name) {
  const Value* value = summary.find(name);
  const T* typed = value ? value->tryAs<T>() : nullptr;
  if (!typed && !(value && value->isNull())) {
    throw DecodeError("Chat summary without " + std::string(name));
  }
  return typed;
}

}  // namespace

std::optional<Value> ChatSummaries::summarize(const Value& value) const {
  // Chats of earlier versions stored as JSON maps are few and kept whole.
  const auto chat = value.recordAs<ChatHistory>();
  if (!chat) return std::nullopt;
  const auto last = chat->items.lastCreatedAt();
  return Value(Map{
      {"name", chat->name ? Value(*chat->name) : Value()},
      {"settings", chat->settings ? chat->settings->toJson() : Value()},
      {"count", Value(static_cast<int64_t>(chat->items.size()))},
      {"last", last ? Value(*last) : Value()},
      {"changedAt", Value(chat->changedAt)},
      {"syncedAt", Value(chat->syncedAt)},
  });
}

Value ChatSummaries::expand(std::string_view key, const Value& summary,
                            std::shared_ptr<const tessel::store::StoredEntries> stored) const {
  const int64_t* count = field<int64_t>(summary, "count");
  // A negative count is rejected here, before the cast to size_t, where -1 would become a huge
  // count.
  if (!count || *count < 0) throw DecodeError("Chat summary without a count");
  const DateTime* last = field<DateTime>(summary, "last");
  const auto* name = field<std::string>(summary, "name");
  std::optional<chat::ChatSettings> settings;
  if (const Value* held = summary.find("settings"); held && !held->isNull()) {
    settings = chat::ChatSettings::fromJson(*held);
  }
  // Null stamps become 0 below; a null count or last time is handled apart.
  const int64_t* changedAt = field<int64_t>(summary, "changedAt");
  const int64_t* syncedAt = field<int64_t>(summary, "syncedAt");
  // Built whole: one of these is made for every stored chat at open.
  auto chat = std::make_shared<ChatHistory>(ChatHistory{
      std::string(key),
      chat::SharedItems(std::make_shared<const chat::StoredItems>(
          std::move(stored), std::string(key), static_cast<size_t>(*count),
          last ? std::optional<DateTime>(*last) : std::nullopt)),
      name ? std::optional<std::string>(*name) : std::nullopt, settings,
      changedAt ? *changedAt : 0, syncedAt ? *syncedAt : 0});
  return Value::record(std::move(chat));
}

}  // namespace quorix::store
