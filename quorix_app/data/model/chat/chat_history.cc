/*
 * Writes chat pieces, tool calls, settings, messages and whole chats as JSON, and reads them back
 * with one templated reader per record. Each reader accepts a value tree or a streamed document.
 * Core fields are required, while later members are read leniently or default. SharedItems keeps a
 * chat's messages in a shared Holder that holds the loaded items, a stored copy, or both. The
 * items are loaded on demand, pins hand readers snapshots, and edits copy away from any snapshot
 * and unlink the stored copy. markStored links a saved copy back only if no edit came in between.
 */
#include "quorix_app/data/model/chat/chat_history.h"

#include <algorithm>
#include <atomic>

#include "build_settings.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/model/chat/stored_items.h"
#include "tessel/async/worker.h"
#include "tessel/json/fields.h"
#include "tessel/json/node.h"
#include "tessel/json/sink.h"
#include "tessel/json/stream_node.h"
#include "tessel/log/logger.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/short_id.h"

namespace quorix::chat {
namespace {

namespace json = tessel::json;
using tessel::store::DateTime;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

template <class T>
void writeList(json::Sink& out, std::string_view name, const std::vector<T>& items) {
  // The key comes first, then each item writes itself inside the array; an empty vector gives an
  // empty array.
  out.key(name);
  out.beginArray();
  for (const T& item : items) item.writeJson(out);
  out.endArray();
}

// Every record's value-tree form is its written form, collected.
template <class T>
Value asValue(const T& record) {
  json::ValueSink sink;
  record.writeJson(sink);
  return sink.take();
}

// The readers take either kind of node (tessel/json/node.h), so the value tree of a box and
// a large document's stream are read by the same rules. Members are listed in the order the
// writers above write them.
template <class Node>
ChatContentType readContentType(Node json) {
  const auto name = json.text();
  // A non-text type goes to json::wrongType with the member name. A text outside the table, such
  // as "video", throws "Unknown content type: video".
  if (!name) json::wrongType("type", "a text");
  const auto type = chatContentTypeFromString(*name);
  if (!type) throw json::FieldError("Unknown content type: " + std::string(*name));
  return *type;
}

template <class Node>
ChatContent readContent(Node json) {
  std::optional<ChatContentType> type;
  std::optional<std::string> raw, id;
  json::readMembers(json, json::member("type", [&](Node value) { type = readContentType(value); }),
                    json::text("raw", raw), json::text("id", id));
  // id, raw and type are all required. The constructor replaces an id stored as an empty text with
  // a fresh one, so that id changes on every read.
  return ChatContent(json::required(std::move(id), "id"), json::required(std::move(raw), "raw"),
                     json::required(type, "type"));
}

template <class Node>
FunctionCall readFunction(Node json) {
  std::optional<std::string> name, arguments;
  json::readMembers(json, json::text("name", name), json::text("arguments", arguments));
  // Both members are required. arguments stays the text as stored and is not parsed here.
  return FunctionCall{json::required(std::move(name), "name"),
                      json::required(std::move(arguments), "arguments")};
}

template <class Node>
ToolCall readToolCall(Node json) {
  std::optional<std::string> id;
  std::optional<FunctionCall> function;
  json::readMembers(json, json::text("id", id),
                    json::member("function", [&](Node value) { function = readFunction(value); }));
  // A tool call needs its id and function; ToolCall has no field for the constant "type" member
  // the writer adds.
  return ToolCall{json::required(std::move(id), "id"),
                  json::required(std::move(function), "function")};
}

template <class Node>
ChatSettings readSettings(Node json) {
  std::optional<bool> headTailMode, useTools, ignoreContextConstraint;
  json::readMembers(json, json::boolean("htm", headTailMode), json::boolean("ut", useTools),
                    json::boolean("icc", ignoreContextConstraint));
  // A missing flag takes the value a default-constructed ChatSettings has, so settings stored with
  // fewer flags still read. The keys htm, ut and icc match the writer.
  const ChatSettings defaults;
  return ChatSettings{headTailMode.value_or(defaults.headTailMode),
                      useTools.value_or(defaults.useTools),
                      ignoreContextConstraint.value_or(defaults.ignoreContextConstraint)};
}

template <class Node>
ChatRole readRole(Node json) {
  const auto name = json.text();
  if (!name) json::wrongType("role", "a text");
  const auto role = chatRoleFromString(*name);
  // Unlike answerEnd, an unknown role fails the whole message.
  if (!role) throw json::FieldError("Unknown role: " + std::string(*name));
  return *role;
}

template <class Node>
DateTime readDate(Node json) {
  const auto text = json.text();
  if (!text) json::wrongType("createdAt", "a text");
  // The text must parse as ISO-8601. A failure throws with the text; a success keeps the parsed
  // microseconds.
  const auto micros = tessel::parseIso8601(*text);
  if (!micros) throw json::FieldError("Invalid date: " + std::string(*text));
  return DateTime{*micros};
}

// Members added to answers are read leniently: one of another type is left out rather than
// losing the message.
template <class Node>
auto optionalText(std::string_view key, std::optional<std::string>& target) {
  return json::member(key, [&target](Node value) {
    if (const auto text = value.text()) target.emplace(*text);
  });
}

template <class Node>
auto optionalInteger(std::string_view key, std::optional<int64_t>& target) {
  return json::member(key, [&target](Node value) { target = value.integer(); });
}

template <class Node>
std::optional<TokenUsage> readUsage(Node json) {
  if (!json.isObject()) {
    // A usage member that is not an object is stepped over, so reading goes on after it and the
    // message keeps no usage.
    json.skip();
    return std::nullopt;
  }
  std::optional<int64_t> prompt, completion, cached;
  json::readMembers(json, optionalInteger<Node>("promptTokens", prompt),
                    optionalInteger<Node>("completionTokens", completion),
                    optionalInteger<Node>("cachedTokens", cached));
  // Both token counts must be present: {"promptTokens": 10} alone gives no usage. A missing cached
  // count reads as 0.
  if (!prompt || !completion) return std::nullopt;
  return TokenUsage{*prompt, *completion, cached.value_or(0)};
}

template <class Node>
ChatHistoryItem readItem(Node json) {
  std::optional<ChatRole> role;
  std::optional<std::vector<ChatContent>> content;
  std::optional<DateTime> createdAt;
  std::optional<std::string> id, toolCallId;
  std::optional<std::vector<ToolCall>> toolCalls;
  std::optional<AnswerEnd> answerEnd;
  std::optional<std::string> reasoning;
  std::optional<int64_t> thinkingSeconds;
  std::optional<TokenUsage> usage;
  std::optional<std::string> thinkingSignature;
  json::readMembers(
      json, json::member("role", [&](Node value) { role = readRole(value); }),
      json::member("content",
                   [&](Node value) {
                     content = json::readList<ChatContent>(value, "content", readContent<Node>);
                   }),
      json::member("createdAt", [&](Node value) { createdAt = readDate(value); }),
      json::text("id", id), json::text("toolCallId", toolCallId),
      json::member("toolCalls",
                   [&](Node value) {
                     toolCalls = json::readList<ToolCall>(value, "toolCalls", readToolCall<Node>);
                   }),
      json::member("answerEnd",
                   [&](Node value) {
                     // An end name this version does not know, or a value that is not a text,
                     // leaves answerEnd empty instead of failing.
                     if (const auto name = value.text()) answerEnd = answerEndFromString(*name);
                   }),
      optionalText<Node>("reasoning", reasoning),
      optionalInteger<Node>("thinkingSeconds", thinkingSeconds),
      json::member("usage", [&](Node value) { usage = readUsage(value); }),
      optionalText<Node>("thinkingSignature", thinkingSignature));
  // role, content, createdAt and id are required; every later member may be missing.
  return ChatHistoryItem{json::required(role, "role"),
                         json::required(std::move(content), "content"),
                         json::required(createdAt, "createdAt"),
                         json::required(std::move(id), "id"),
                         std::move(toolCallId),
                         std::move(toolCalls),
                         answerEnd,
                         std::move(reasoning),
                         thinkingSeconds,
                         usage,
                         std::move(thinkingSignature)};
}

template <class Node>
ChatHistory readHistory(Node json) {
  std::optional<std::string> id, name;
  std::optional<ChatItems> items;
  std::optional<ChatSettings> settings;
  std::optional<int64_t> changedAt;
  json::readMembers(json, json::text("id", id),
                    json::member("items",
                                 [&](Node value) {
                                   items = json::readList<ChatHistoryItem>(value, "items",
                                                                           readItem<Node>);
                                 }),
                    json::text("name", name),
                    json::member("settings", [&](Node value) { settings = readSettings(value); }),
                    optionalInteger<Node>("changedAt", changedAt));
  // id and items are required, and name and settings may be missing. A missing changedAt reads as
  // 0, the value the writer leaves out.
  return ChatHistory{json::required(std::move(id), "id"),
                     SharedItems(json::required(std::move(items), "items")), std::move(name),
                     settings, changedAt.value_or(0)};
}

}  // namespace

ChatContent::ChatContent(std::string id, std::string raw, ChatContentType type)
    : type(type), raw(std::move(raw)), id(id.empty() ? tessel::shortId() : std::move(id)) {}

void ChatContent::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("type", jsonName(type));
  out.textField("raw", raw);
  out.textField("id", id);
  out.endObject();
}

Value ChatContent::toJson() const { return asValue(*this); }

ChatContent ChatContent::fromJson(const Value& json) { return readContent(json::ValueNode(json)); }

void ToolCall::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("id", id);
  out.textField("type", "function");
  out.key("function");
  out.beginObject();
  out.textField("name", function.name);
  out.textField("arguments", function.arguments);
  out.endObject();
  out.endObject();
}

Value ToolCall::toJson() const { return asValue(*this); }

ToolCall ToolCall::fromJson(const Value& json) { return readToolCall(json::ValueNode(json)); }

ChatSettings ChatSettings::copyWith(std::optional<bool> newHeadTailMode,
                                    std::optional<bool> newIgnoreContextConstraint,
                                    std::optional<bool> newUseTools) const {
  // The parameters come in a different order from the fields: the second is
  // ignoreContextConstraint and the third is useTools. Each unset parameter keeps the current
  // value.
  return ChatSettings{newHeadTailMode.value_or(headTailMode), newUseTools.value_or(useTools),
                      newIgnoreContextConstraint.value_or(ignoreContextConstraint)};
}

void ChatSettings::writeJson(json::Sink& out) const {
  out.beginObject();
  out.boolField("htm", headTailMode);
  out.boolField("ut", useTools);
  out.boolField("icc", ignoreContextConstraint);
  out.endObject();
}

Value ChatSettings::toJson() const { return asValue(*this); }

ChatSettings ChatSettings::fromJson(const Value& json) {
  return readSettings(json::ValueNode(json));
}

ChatHistoryItem ChatHistoryItem::gen(std::vector<ChatContent> content, ChatRole role,
                                     std::optional<std::string> toolCallId,
                                     std::optional<std::vector<ToolCall>> toolCalls) {
  // The message gets a fresh id and the current time; the members not listed keep their defaults.
  return ChatHistoryItem{role,
                         std::move(content),
                         DateTime{tessel::nowMicros()},
                         tessel::shortId(),
                         std::move(toolCallId),
                         std::move(toolCalls)};
}

ChatHistoryItem ChatHistoryItem::single(ChatRole role, std::string raw,
                                        std::optional<DateTime> createdAt) {
  std::vector<ChatContent> content;
  // The empty id makes the piece's constructor give it a fresh id.
  content.emplace_back("", std::move(raw), ChatContentType::text);
  return ChatHistoryItem{role,
                         std::move(content),
                         createdAt.value_or(DateTime{tessel::nowMicros()}),
                         tessel::shortId(),
                         std::nullopt,
                         std::nullopt};
}

ChatHistoryItem ChatHistoryItem::copyWith(std::vector<ChatContent> newContent) const {
  // Everything except the content, including id and createdAt, carries over.
  ChatHistoryItem copy = *this;
  copy.content = std::move(newContent);
  return copy;
}

void ChatHistoryItem::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("role", jsonName(role));
  writeList(out, "content", content);
  // createdAt is written as local ISO-8601 time, which readDate parses back into microseconds.
  out.textField("createdAt", tessel::toIso8601Local(createdAt.micros));
  out.textField("id", id);
  if (toolCallId) out.textField("toolCallId", *toolCallId);
  if (toolCalls) writeList(out, "toolCalls", *toolCalls);
  if (answerEnd) out.textField("answerEnd", jsonName(*answerEnd));
  if (reasoning) out.textField("reasoning", *reasoning);
  if (thinkingSeconds) out.integerField("thinkingSeconds", *thinkingSeconds);
  if (usage) {
    out.key("usage");
    out.beginObject();
    out.integerField("promptTokens", usage->promptTokens);
    out.integerField("completionTokens", usage->completionTokens);
    // A cached count of 0 is left out, and the reader turns its absence back into 0.
    if (usage->cachedTokens) out.integerField("cachedTokens", usage->cachedTokens);
    out.endObject();
  }
  if (thinkingSignature) out.textField("thinkingSignature", *thinkingSignature);
  out.endObject();
}

Value ChatHistoryItem::toJson() const { return asValue(*this); }

ChatHistoryItem ChatHistoryItem::fromJson(const Value& json) {
  return readItem(json::ValueNode(json));
}

const ChatItems& SharedItems::loadedItems() const {
  Holder& holder = *holder_;
  // When no items are loaded, this reads the stored copy synchronously and keeps the result for
  // later calls. A tessel::Error is logged and the holder is marked unreadable instead of reaching
  // the caller.
  if (!holder.current) {
    try {
      holder.current = std::make_shared<ChatItems>(holder.stored->read());
    } catch (const tessel::Error&) {
      tessel::Loggers::app().warning("A chat's messages do not read", std::current_exception());
      holder.markUnreadable();
    }
  }
  return *holder.current;
}

ChatItems& SharedItems::edit() {
  // Loading first makes sure there is a list to change. Dropping stored means the list no longer
  // matches a saved copy, so release keeps it in memory. The higher edit count makes a markStored
  // for the earlier state do nothing.
  loadedItems();
  holder_->stored = nullptr;
  ++holder_->edits;
  // Only the owning thread makes new pins, so a count of one means no reader is left; the
  // fence orders the last reader's reads before the writes that follow.
  if (holder_->current.use_count() > 1) {
    holder_->current = std::make_shared<ChatItems>(*holder_->current);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *holder_->current;
}

size_t SharedItems::size() const {
  // When nothing is loaded, the stored copy supplies the count, so asking for the size does not
  // load the items.
  return holder_->current ? holder_->current->size() : holder_->stored->count();
}

std::optional<tessel::store::DateTime> SharedItems::lastCreatedAt() const {
  // This makes the same choice as size; a loaded empty list has no last date.
  if (!holder_->current) return holder_->stored->lastCreatedAt();
  if (holder_->current->empty()) return std::nullopt;
  return holder_->current->back().createdAt;
}

std::shared_ptr<const ChatItems> SharedItems::pin() const {
  // An unloaded list is read into a new snapshot that the holder does not keep, so each such call
  // reads again and the holder stays unloaded.
  if (holder_->current) return holder_->current;
  return std::make_shared<const ChatItems>(holder_->stored->read());
}

SharedItems SharedItems::frozen() const {
  // The new holder shares the same current list, which raises its use count. A later edit on
  // either side then copies, and the other side keeps its items.
  auto holder = std::make_shared<Holder>(*holder_);
  return SharedItems(std::move(holder));
}

tessel::Task<void> SharedItems::load() const {
  // The handle may be gone when the worker is done; its holder is not.
  const std::shared_ptr<Holder> holder = holder_;
  if (holder->current) co_return;
  const std::shared_ptr<const StoredItems> stored = holder->stored;
  std::optional<ChatItems> items;
  std::exception_ptr failure;
  // The read runs on a worker thread. Only tessel::Error is caught, so any other exception leaves
  // the holder untouched.
  try {
    items = co_await tessel::onWorker([stored] { return stored->read(); });
  } catch (const tessel::Error&) {
    failure = std::current_exception();
  }
  // Unless another reader got there first.
  if (holder->current) co_return;
  // A successful read becomes the loaded list. A failed read marks the holder unreadable and
  // rethrows the worker's error to the caller.
  if (items) {
    holder->current = std::make_shared<ChatItems>(std::move(*items));
    co_return;
  }
  holder->markUnreadable();
  std::rethrow_exception(failure);
}

void SharedItems::markStored(uint64_t editCount, std::shared_ptr<const StoredItems> where) {
  // editCount must equal the holder's edit count. After an edit raises the count from 3 to 4,
  // markStored(3, ...) leaves stored unset. An unreadable holder is never linked.
  if (holder_->edits == editCount && !holder_->unreadable) holder_->stored = std::move(where);
}

void SharedItems::release() {
  // Items are dropped only when a stored copy can bring them back. After an edit stored is null,
  // so they stay.
  if (holder_->stored) holder_->current = nullptr;
}

ChatHistory ChatHistory::empty() { return ChatHistory{tessel::shortId()}; }

ChatHistory ChatHistory::example(std::string helpTitle, std::string helpText) {
  ChatHistory chat = empty();
  chat.name = std::move(helpTitle);
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::system, std::move(helpText)));
  return chat;
}

ChatHistory ChatHistory::copyWith(std::optional<std::string> newName,
                                  std::optional<ChatSettings> newSettings) const {
  // name and settings change only when given; neither can be cleared through this method.
  ChatHistory copy{id, items, name, settings, changedAt, syncedAt};
  if (newName) copy.name = std::move(newName);
  if (newSettings) copy.settings = newSettings;
  return copy;
}

bool ChatHistory::isInitHelp(std::string_view helpTitle) const {
  // The title and size checks come first, so most chats are ruled out before their items are
  // looked at. The one message must be a system message with one piece that contains the build's
  // issue address.
  if (name != helpTitle || items.size() != 1) return false;
  const ChatHistoryItem& only = items->front();
  return only.role == ChatRole::system && only.content.size() == 1 &&
         only.content.front().raw.find(build_settings::issueUrl) != std::string::npos;
}

bool ChatHistory::containsKeywords(const std::vector<std::string>& keywords) const {
  // This is a plain, case-sensitive substring search over every piece's raw text, including image
  // and audio references. "cat" matches "concatenate", and an empty keyword list matches nothing.
  const auto holdsOne = [&](std::string_view raw) {
    return std::ranges::any_of(keywords, [&](const std::string& keyword) {
      return raw.find(keyword) != std::string_view::npos;
    });
  };
  // pin lets an unloaded chat be searched without keeping its items loaded.
  return std::ranges::any_of(*items.pin(), [&](const ChatHistoryItem& item) {
    return std::ranges::any_of(item.content,
                               [&](const ChatContent& piece) { return holdsOne(piece.raw); });
  });
}

void ChatHistory::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("id", id);
  // pin is used the same way here: writing an unloaded chat reads its items but leaves them
  // unloaded.
  writeList(out, "items", *items.pin());
  if (name) out.textField("name", *name);
  if (settings) {
    out.key("settings");
    settings->writeJson(out);
  }
  // A changedAt of 0 is left out and reads back as 0.
  if (changedAt != 0) out.integerField("changedAt", changedAt);
  out.endObject();
}

Value ChatHistory::toJson() const { return asValue(*this); }

ChatHistory ChatHistory::fromJson(const Value& json) { return readHistory(json::ValueNode(json)); }

ChatHistory ChatHistory::fromJson(json::StreamNode json) { return readHistory(json); }

}  // namespace quorix::chat
