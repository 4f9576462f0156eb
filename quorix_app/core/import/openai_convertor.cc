#include "quorix_app/core/import/openai_convertor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "quorix_app/core/import/convert_each.h"
#include "quorix_app/core/import/wrong_export.h"
#include "tessel/json/json.h"
#include "tessel/json/stream_node.h"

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

// The widest span a chat time may have: 100,000,000 days either side of the epoch.
constexpr double maxEpochMillis = 100'000'000.0 * 24 * 60 * 60 * 1000;

using NodeIndex = std::unordered_map<std::string_view, const Value*>;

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

std::string stringAt(const Value* value, std::string_view key) {
  const Value* member = value ? value->find(key) : nullptr;
  return member && member->is<std::string>() ? member->as<std::string>() : std::string();
}

// Code as a fenced block, so it shows as code. The fence is longer than any run of backticks
// in the code, and only a plain language name goes into its info string.
std::string codeBlock(const std::string& code, const std::string& language) {
  size_t longestRun = 0;
  size_t run = 0;
  for (const char each : code) {
    run = each == '`' ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  const std::string fence(std::max<size_t>(3, longestRun + 1), '`');
  const bool plainName = language != "unknown" && std::ranges::all_of(language, [](char each) {
                           return std::isalnum(static_cast<unsigned char>(each)) ||
                                  std::string_view("_-+#").find(each) != std::string_view::npos;
                         });
  std::string body = code;
  while (body.ends_with('\n')) body.pop_back();
  return fence + (plainName ? language : "") + "\n" + body + "\n" + fence;
}

// The message's text: its text parts joined by line breaks, or the "text" member of the
// content types that carry it there (code as a code block, execution output). Parts that are
// objects (image pointers of multimodal messages) carry no text and are left out.
std::string textOf(const Value& node) {
  const Value* content = path(&node, {"message", "content"});
  if (!content) return {};
  if (const Value* text = content->find("text"); text && text->is<std::string>()) {
    if (stringAt(content, "content_type") == "code") {
      return codeBlock(text->as<std::string>(), stringAt(content, "language"));
    }
    return text->as<std::string>();
  }
  const Value* parts = content->find("parts");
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

// Seconds since the epoch, whole or not, as a time; none when missing, null or out of range.
std::optional<DateTime> timeOf(const Value* seconds) {
  if (!seconds) return std::nullopt;
  double value = 0;
  if (seconds->is<double>())
    value = seconds->as<double>();
  else if (seconds->is<int64_t>())
    value = static_cast<double>(seconds->as<int64_t>());
  else
    return std::nullopt;
  const double millis = std::trunc(value * 1000);
  if (!(std::abs(millis) <= maxEpochMillis)) return std::nullopt;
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

const Value* linked(const NodeIndex& nodes, const Value* id) {
  if (!id || !id->is<std::string>()) return nullptr;
  const auto found = nodes.find(id->as<std::string>());
  return found == nodes.end() ? nullptr : found->second;
}

// The nodes below the root on the branch ending at `leaf`. A node met twice ends the walk, so
// a tree that loops back on itself gives each message once.
std::vector<const Value*> branchUpFrom(const NodeIndex& nodes, const Value* leaf) {
  std::vector<const Value*> branch;
  std::unordered_set<const Value*> seen;
  for (const Value* node = leaf; node && seen.insert(node).second;
       node = linked(nodes, node->find("parent"))) {
    const Value* parent = node->find("parent");
    if (!parent || parent->isNull()) break;
    branch.push_back(node);
  }
  std::reverse(branch.begin(), branch.end());
  return branch;
}

// The nodes below the root following the first child at every fork.
std::vector<const Value*> firstChildrenFrom(const NodeIndex& nodes, const Value* root) {
  std::vector<const Value*> branch;
  std::unordered_set<const Value*> seen{root};
  for (const Value* node = root; node;) {
    const Value* children = node->find("children");
    if (!children || !children->is<List>() || children->as<List>().empty()) break;
    node = linked(nodes, &children->as<List>().front());
    if (!node || !seen.insert(node).second) break;
    branch.push_back(node);
  }
  return branch;
}

}  // namespace

ChatHistory OpenAIConvertor::toChatHistory(const Value& conversation) {
  const Value* title = conversation.find("title");
  const Value* mapping = conversation.find("mapping");
  if (!title || !title->is<std::string>() || !mapping || !mapping->is<Map>()) {
    throw Error(patternMatchingError);
  }
  NodeIndex nodes;
  for (const auto& [id, node] : mapping->as<Map>()) {
    if (node.is<Map>()) nodes.emplace(id, &node);
  }
  const Value* leaf = linked(nodes, conversation.find("current_node"));
  const std::vector<const Value*> branch =
      leaf ? branchUpFrom(nodes, leaf) : firstChildrenFrom(nodes, rootOf(mapping->as<Map>()));

  ChatHistory chat = ChatHistory::empty();
  chat.name = title->as<std::string>();
  // A message without a readable time takes the one before it, or the conversation's.
  std::optional<DateTime> lastTime = timeOf(conversation.find("create_time"));
  for (const Value* node : branch) {
    const std::optional<ChatRole> role = roleOf(*node);
    if (!role) continue;
    std::string text = textOf(*node);
    if (text.empty()) continue;
    if (const auto time = timeOf(path(node, {"message", "create_time"}))) lastTime = time;
    chat.items.edit().push_back(ChatHistoryItem::single(*role, std::move(text), lastTime));
  }
  return chat;
}

namespace {

// The conversations of a JSON document, read as it streams by.
ImportReport readConversations(const tessel::json::PaddedText& text) {
  return tessel::json::readDocument(text, [](tessel::json::StreamNode document) {
    if (!document.isArray())
      throw WrongExportError(WrongExportError::Expected::openai, patternMatchingError);
    ImportReport report;
    size_t index = 0;
    document.forEach([&](tessel::json::StreamNode element) {
      // Each conversation is parsed apart, so only one conversation's strings are unescaped
      // and held as values at a time.
      const Value conversation =
          element.isObject() ? tessel::json::parse(element.objectText()) : element.toValue();
      convertOne(conversation, index++, "title", report,
                 [](const Value& conversation, ImportReport&) {
                   return OpenAIConvertor::toChatHistory(conversation);
                 });
    });
    return report;
  });
}

}  // namespace

ImportReport OpenAIConvertor::fromText(const tessel::json::PaddedText& text, const std::string&) {
  // A file that is not JSON at all was chosen by mistake, like one of another shape.
  try {
    return readConversations(text);
  } catch (const tessel::json::ParseError& error) {
    throw WrongExportError(WrongExportError::Expected::openai, error.message());
  }
}

ImportReport OpenAIConvertor::fromDocument(std::string_view text) {
  return fromText(tessel::json::PaddedText(text));
}

tessel::Task<ImportReport> OpenAIConvertor::fromFileOnWorker(std::string path) {
  return import::fromFileOnWorker<&OpenAIConvertor::fromText>(std::move(path), {});
}

}  // namespace quorix::import
