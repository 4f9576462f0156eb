#include "quorix_app/core/import/gpt_next_convertor.h"

#include <charconv>
#include <ctime>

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
using tessel::store::Value;

// The widest span a chat time may have: 100,000,000 days either side of the epoch.
constexpr int64_t maxEpochSeconds = 100'000'000LL * 24 * 60 * 60;

std::optional<ChatRole> roleFromExport(std::string_view role) {
  if (role == "user") return ChatRole::user;
  if (role == "assistant") return ChatRole::assist;
  if (role == "system") return ChatRole::system;
  if (role == "tool") return ChatRole::tool;
  return std::nullopt;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

int parseInt(std::string_view piece, std::string_view date) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
    throw Error("Invalid date: " + std::string(date));
  }
  return value;
}

const std::string& textField(const Value& object, std::string_view key) {
  const Value* field = object.find(key);
  if (!field || !field->is<std::string>()) throw Error(patternMatchingError);
  return field->as<std::string>();
}

}  // namespace

std::optional<DateTime> GPTNextConvertor::parseDate(std::string_view text) {
  const std::vector<std::string_view> halves = split(text, ' ');
  if (halves.size() < 2) throw Error("Invalid date: " + std::string(text));
  const std::vector<std::string_view> date = split(halves[0], '/');
  const std::vector<std::string_view> time = split(halves[1], ':');
  if (date.size() != 3 || time.size() != 3) return std::nullopt;

  std::tm fields{};
  fields.tm_year = parseInt(date[0], text);
  fields.tm_mon = parseInt(date[1], text);
  fields.tm_mday = parseInt(date[2], text);
  fields.tm_hour = parseInt(time[0], text);
  fields.tm_min = parseInt(time[1], text);
  fields.tm_sec = parseInt(time[2], text);
  // tm counts years from 1900 and months from 0; a field that cannot shift is out of range.
  if (__builtin_sub_overflow(fields.tm_year, 1900, &fields.tm_year) ||
      __builtin_sub_overflow(fields.tm_mon, 1, &fields.tm_mon)) {
    throw Error("Invalid date: " + std::string(text));
  }
  fields.tm_isdst = -1;
  // mktime reads the fields as local time and carries overflowing ones as a calendar does;
  // it sets the weekday only when it succeeds.
  fields.tm_wday = -1;
  const std::time_t seconds = std::mktime(&fields);
  if (fields.tm_wday == -1 || seconds > maxEpochSeconds || seconds < -maxEpochSeconds) {
    throw Error("Invalid date: " + std::string(text));
  }
  return DateTime{static_cast<int64_t>(seconds) * 1'000'000};
}

ChatHistory GPTNextConvertor::toChatHistory(const Value& entry) {
  const Value* messages = entry.find("messages");
  const Value* topic = entry.find("topic");
  if (!messages || !messages->is<List>() || !topic || !topic->is<std::string>()) {
    throw Error(patternMatchingError);
  }
  ChatHistory chat = ChatHistory::empty();
  for (const Value& message : messages->as<List>()) {
    // Content that is a list of parts (messages with images) is not a text: the entry fails.
    const std::string& roleText = textField(message, "role");
    const std::string& content = textField(message, "content");
    const std::string& dateText = textField(message, "date");
    const std::optional<ChatRole> role = roleFromExport(roleText);
    if (!role) throw Error("role: " + roleText);
    const std::optional<DateTime> createdAt = parseDate(dateText);
    if (!createdAt) continue;
    chat.items->push_back(ChatHistoryItem::single(*role, content, createdAt));
  }
  chat.name = topic->as<std::string>();
  return chat;
}

std::vector<ChatHistory> GPTNextConvertor::fromDocument(std::string_view text) {
  const Value document = tessel::json::parse(text);
  const Value* store = document.find("chat-next-web-store");
  const Value* sessions = store ? store->find("sessions") : nullptr;
  if (!sessions || !sessions->is<List>()) throw Error(patternMatchingError);
  return convertEach(sessions->as<List>(), &GPTNextConvertor::toChatHistory);
}

tessel::Task<std::vector<ChatHistory>> GPTNextConvertor::fromDocumentOnWorker(std::string text) {
  return import::fromDocumentOnWorker<&GPTNextConvertor::fromDocument>(std::move(text));
}

}  // namespace quorix::import
