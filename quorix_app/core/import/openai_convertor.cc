#include "quorix_app/core/import/openai_convertor.h"

#include <cmath>
#include <optional>

#include "quorix_app/core/import/convert_each.h"
#include "tessel/json/json.h"

namespace quorix::import {
namespace {

using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::Error;
using tessel::store::DateTime;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

constexpr int maxSteps = 100;
// The widest span a chat time may have: 100,000,000 days either side of the epoch.
constexpr double maxEpochMillis = 100'000'000.0 * 24 * 60 * 60 * 1000;

const Value* path(const Value* value, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    if (!value) return nullptr;
    value = value->find(key);
  }
  return value;
}

std::optional<ChatRole> roleOf(const Value& node) {
  const Value* role = path(&node, {"message", "author", "role"});
  if (!role || !role->is<std::string>()) return std::nullopt;
  const std::string& text = role->as<std::string>();
  if (text == "assistant") return ChatRole::assist;
  return chat::chatRoleFromString(text);
}

// The message's text parts joined by line breaks. Parts that are not texts (image pointers
// of multimodal messages) carry no text and are left out.
std::string textOf(const Value& node) {
  const Value* parts = path(&node, {"message", "content", "parts"});
  if (!parts || !parts->is<List>()) return {};
  std::string text;
  bool first = true;
  for (const Value& part : parts->as<List>()) {
    if (!part.is<std::string>()) continue;
    if (!std::exchange(first, false)) text += '\n';
    text += part.as<std::string>();
  }
  return text;
}

DateTime createdAtOf(const Value& node) {
  const Value* seconds = path(&node, {"message", "create_time"});
  if (!seconds || !seconds->is<double>()) throw Error("create_time is not a time in seconds");
  const double millis = std::trunc(seconds->as<double>() * 1000);
  if (!(std::abs(millis) <= maxEpochMillis)) throw Error("create_time is out of range");
  return DateTime{static_cast<int64_t>(millis) * 1000};
}

const Value* rootOf(const Map& mapping) {
  for (const auto& [id, node] : mapping) {
    if (!node.is<Map>()) continue;
    const Value* parent = node.find("parent");
    if (!parent || parent->isNull()) return &node;
  }
  return nullptr;
}

const Value* nodeById(const Map& mapping, const std::string& id) {
  for (const auto& [key, node] : mapping) {
    if (key == id) return &node;
  }
  return nullptr;
}

}  // namespace

ChatHistory OpenAIConvertor::toChatHistory(const Value& conversation) {
  const Value* title = conversation.find("title");
  const Value* mapping = conversation.find("mapping");
  if (!title || !title->is<std::string>() || !mapping || !mapping->is<Map>()) {
    throw Error(patternMatchingError);
  }
  const Map& nodes = mapping->as<Map>();
  ChatHistory chat = ChatHistory::empty();
  // Only the first child is followed, so regenerated and edited side branches are left out;
  // the step limit also ends a walk that loops.
  const Value* current = rootOf(nodes);
  for (int steps = 0; current && steps < maxSteps; ++steps) {
    const Value* children = current->find("children");
    if (!children || !children->is<List>() || children->as<List>().empty()) break;
    const Value& childId = children->as<List>().front();
    if (!childId.is<std::string>()) break;
    current = nodeById(nodes, childId.as<std::string>());
    if (!current) break;

    const std::optional<ChatRole> role = roleOf(*current);
    if (!role) continue;
    std::string text = textOf(*current);
    if (text.empty()) continue;
    chat.items->push_back(ChatHistoryItem::single(*role, std::move(text), createdAtOf(*current)));
  }
  chat.name = title->as<std::string>();
  return chat;
}

std::vector<ChatHistory> OpenAIConvertor::fromDocument(std::string_view text) {
  const Value document = tessel::json::parse(text);
  if (!document.is<List>()) throw Error(patternMatchingError);
  return convertEach(document.as<List>(), &OpenAIConvertor::toChatHistory);
}

tessel::Task<std::vector<ChatHistory>> OpenAIConvertor::fromDocumentOnWorker(std::string text) {
  return import::fromDocumentOnWorker<&OpenAIConvertor::fromDocument>(std::move(text));
}

}  // namespace quorix::import
