#include "quorix_app/data/model/chat/chat_history.h"

#include <algorithm>

#include "build_settings.h"
#include "tessel/json/fields.h"
#include "tessel/json/sink.h"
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
// a large document's elements are read by the same rules.
template <class T, class Node, class Read>
std::vector<T> readList(const Node& list, Read read) {
  std::vector<T> items;
  list.forEach([&](const Node& element) { items.push_back(read(element)); });
  return items;
}

template <class Node>
ChatContent readContent(const Node& json) {
  const std::string_view typeName = json::requiredTextView(json, "type");
  const auto type = chatContentTypeFromString(typeName);
  if (!type) throw json::FieldError("Unknown content type: " + std::string(typeName));
  return ChatContent(json::requiredText(json, "id"), json::requiredText(json, "raw"), *type);
}

template <class Node>
ToolCall readToolCall(const Node& json) {
  const auto function = json::optionalObject(json, "function");
  if (!function) throw json::FieldError("Missing \"function\"");
  return ToolCall{json::requiredText(json, "id"),
                  FunctionCall{json::requiredText(*function, "name"),
                               json::requiredText(*function, "arguments")}};
}

template <class Node>
ChatSettings readSettings(const Node& json) {
  const ChatSettings defaults;
  return ChatSettings{json::optionalBool(json, "htm").value_or(defaults.headTailMode),
                      json::optionalBool(json, "ut").value_or(defaults.useTools),
                      json::optionalBool(json, "icc").value_or(defaults.ignoreContextConstraint)};
}

template <class Node>
ChatHistoryItem readItem(const Node& json) {
  const std::string_view roleName = json::requiredTextView(json, "role");
  const auto role = chatRoleFromString(roleName);
  if (!role) throw json::FieldError("Unknown role: " + std::string(roleName));
  const std::string_view createdText = json::requiredTextView(json, "createdAt");
  const auto createdAt = tessel::parseIso8601(createdText);
  if (!createdAt) throw json::FieldError("Invalid date: " + std::string(createdText));
  std::optional<std::vector<ToolCall>> toolCalls;
  if (const auto calls = json::optionalList(json, "toolCalls")) {
    toolCalls = readList<ToolCall>(*calls, readToolCall<Node>);
  }
  return ChatHistoryItem{
      *role,
      readList<ChatContent>(json::requiredList(json, "content"), readContent<Node>),
      DateTime{*createdAt},
      json::requiredText(json, "id"),
      json::optionalText(json, "toolCallId"),
      std::move(toolCalls)};
}

template <class Node>
ChatHistory readHistory(const Node& json) {
  std::optional<ChatSettings> settings;
  if (const auto object = json::optionalObject(json, "settings")) settings = readSettings(*object);
  return ChatHistory{json::requiredText(json, "id"),
                     std::make_shared<ChatItems>(readList<ChatHistoryItem>(
                         json::requiredList(json, "items"), readItem<Node>)),
                     json::optionalText(json, "name"), settings};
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
  content.emplace_back("", std::move(raw), ChatContentType::text);
  return ChatHistoryItem{role,
                         std::move(content),
                         createdAt.value_or(DateTime{tessel::nowMicros()}),
                         tessel::shortId(),
                         std::nullopt,
                         std::nullopt};
}

ChatHistoryItem ChatHistoryItem::copyWith(std::vector<ChatContent> newContent) const {
  ChatHistoryItem copy = *this;
  copy.content = std::move(newContent);
  return copy;
}

void ChatHistoryItem::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("role", jsonName(role));
  writeList(out, "content", content);
  out.textField("createdAt", tessel::toIso8601Local(createdAt.micros));
  out.textField("id", id);
  if (toolCallId) out.textField("toolCallId", *toolCallId);
  if (toolCalls) writeList(out, "toolCalls", *toolCalls);
  out.endObject();
}

Value ChatHistoryItem::toJson() const { return asValue(*this); }

ChatHistoryItem ChatHistoryItem::fromJson(const Value& json) {
  return readItem(json::ValueNode(json));
}

ChatHistory ChatHistory::empty() { return ChatHistory{tessel::shortId()}; }

ChatHistory ChatHistory::example(std::string helpTitle, std::string helpText) {
  ChatHistory chat = empty();
  chat.name = std::move(helpTitle);
  chat.items->push_back(ChatHistoryItem::single(ChatRole::system, std::move(helpText)));
  return chat;
}

ChatHistory ChatHistory::copyWith(std::optional<std::string> newName,
                                  std::optional<ChatSettings> newSettings) const {
  ChatHistory copy{id, items, name, settings};
  if (newName) copy.name = std::move(newName);
  if (newSettings) copy.settings = newSettings;
  return copy;
}

bool ChatHistory::isInitHelp(std::string_view helpTitle) const {
  if (name != helpTitle || items->size() != 1) return false;
  const ChatHistoryItem& only = items->front();
  return only.role == ChatRole::system && only.content.size() == 1 &&
         only.content.front().raw.find(build_settings::issueUrl) != std::string::npos;
}

bool ChatHistory::containsKeywords(const std::vector<std::string>& keywords) const {
  for (const ChatHistoryItem& item : *items) {
    for (const ChatContent& piece : item.content) {
      const bool found = std::ranges::any_of(keywords, [&](const std::string& keyword) {
        return piece.raw.find(keyword) != std::string::npos;
      });
      if (found) return true;
    }
  }
  return false;
}

void ChatHistory::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("id", id);
  writeList(out, "items", *items);
  if (name) out.textField("name", *name);
  if (settings) {
    out.key("settings");
    settings->writeJson(out);
  }
  out.endObject();
}

Value ChatHistory::toJson() const { return asValue(*this); }

ChatHistory ChatHistory::fromJson(const Value& json) { return readHistory(json::ValueNode(json)); }

ChatHistory ChatHistory::fromJson(const json::ElementNode& json) { return readHistory(json); }

}  // namespace quorix::chat
