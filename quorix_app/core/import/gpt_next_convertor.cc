/*
 * Turns a browser-storage chat export into chats. fromDocument parses the JSON, finds the sessions
 * list under "chat-next-web-store", and hands each session to toChatHistory through convertEach.
 * toChatHistory maps each message's role, date and content. piecesOf splits content into one text
 * piece plus decoded image pieces, whose bytes go into the shared ImportReport. When a session
 * throws part-way, the images it added are cut back off the report, so it keeps pictures only of
 * chats that converted.
 */
#include "quorix_app/core/import/gpt_next_convertor.h"

#include "quorix_app/core/import/convert_each.h"
#include "quorix_app/core/import/data_url.h"
#include "quorix_app/core/import/export_date.h"
#include "quorix_app/core/import/wrong_export.h"
#include "tessel/json/json.h"
#include "tessel/utils/iso_time.h"

namespace quorix::import {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::Error;
using tessel::store::DateTime;
using tessel::store::List;
using tessel::store::Value;

// Export role names map to ChatRole, with "assistant" becoming assist; any other name gives none,
// which toChatHistory turns into an error naming the role.
std::optional<ChatRole> roleFromExport(std::string_view role) {
  if (role == "user") return ChatRole::user;
  if (role == "assistant") return ChatRole::assist;
  if (role == "system") return ChatRole::system;
  if (role == "tool") return ChatRole::tool;
  return std::nullopt;
}

// Throws patternMatchingError when the key is absent, so a message missing a required member fails
// its whole session.
const Value& field(const Value& object, std::string_view key) {
  const Value* found = object.find(key);
  if (!found) throw Error(patternMatchingError);
  return *found;
}

const std::string& textField(const Value& object, std::string_view key) {
  const Value& found = field(object, key);
  if (!found.is<std::string>()) throw Error(patternMatchingError);
  return found.as<std::string>();
}

// A message's pieces: its text, or for messages with pictures the text of its text parts
// joined by line breaks, then one image piece per picture that decodes.
std::vector<ChatContent> piecesOf(const Value& content, const std::string& chatLabel,
                                  const std::string& imageDir, ImportReport& report) {
  // String content becomes a single text piece; any other content must be a list of typed parts or
  // the message fails.
  if (content.is<std::string>())
    return {ChatContent("", content.as<std::string>(), ChatContentType::text)};
  if (!content.is<List>()) throw Error(patternMatchingError);
  std::string text;
  std::vector<ChatContent> images;
  for (const Value& part : content.as<List>()) {
    const Value* type = part.find("type");
    // Parts without a string type, text parts without string text, and parts of any other type are
    // passed over without a report line.
    if (!type || !type->is<std::string>()) continue;
    if (type->as<std::string>() == "text") {
      const Value* partText = part.find("text");
      if (!partText || !partText->is<std::string>()) continue;
      if (!text.empty()) text += '\n';
      text += partText->as<std::string>();
    } else if (type->as<std::string>() == "image_url") {
      // An image part with no image_url.url, a url that is not a string, or one that does not
      // decode adds "<chat name>: <cause>" to skipped, and the chat still converts.
      const Value* url = part.find("image_url") ? part.find("image_url")->find("url") : nullptr;
      std::optional<PendingImage> image;
      if (url && url->is<std::string>())
        image = decodeImageDataUrl(url->as<std::string>(), imageDir);
      if (!image) {
        report.skipped.push_back(chatLabel + ": " + unreadablePicture);
        continue;
      }
      images.emplace_back("", image->path, ChatContentType::image);
      report.images.push_back(std::move(*image));
    }
  }
  // The text piece always comes first, empty when the message holds only pictures; parts text "a",
  // image, text "b" give text "a\nb" and then one image piece.
  std::vector<ChatContent> pieces{ChatContent("", std::move(text), ChatContentType::text)};
  pieces.insert(pieces.end(), std::make_move_iterator(images.begin()),
                std::make_move_iterator(images.end()));
  return pieces;
}

// A message whose date cannot be read keeps its place in the chat: it takes the time of the
// message before it, or the chat's last update, or now.
DateTime fallbackTime(const ChatHistory& chat, const Value& entry) {
  if (!chat.items->empty()) return chat.items->back().createdAt;
  const Value* lastUpdate = entry.find("lastUpdate");
  // Only a positive millisecond count below 100,000,000 days' worth is taken; multiplying by 1000
  // turns it into microseconds.
  if (lastUpdate && lastUpdate->is<int64_t>()) {
    const int64_t millis = lastUpdate->as<int64_t>();
    if (millis > 0 && millis < 100'000'000LL * 24 * 60 * 60 * 1000) return DateTime{millis * 1000};
  }
  return DateTime{tessel::nowMicros()};
}

}  // namespace

std::optional<DateTime> GPTNextConvertor::parseDate(std::string_view text) {
  return parseExportDate(text);
}

ChatHistory GPTNextConvertor::toChatHistory(const Value& entry, const std::string& imageDir,
                                            ImportReport& report) {
  const Value* messages = entry.find("messages");
  const Value* topic = entry.find("topic");
  if (!messages || !messages->is<List>() || !topic || !topic->is<std::string>()) {
    throw Error(patternMatchingError);
  }
  // Pictures of a chat that fails later are not kept.
  const size_t imagesBefore = report.images.size();
  // Catches every exception, trims report.images back to its size on entry and rethrows; skipped
  // lines this chat added are not removed.
  try {
    ChatHistory chat = ChatHistory::empty();
    chat.name = topic->as<std::string>();
    for (const Value& message : messages->as<List>()) {
      const std::string& roleText = textField(message, "role");
      const std::optional<ChatRole> role = roleFromExport(roleText);
      if (!role) throw Error("role: " + roleText);
      const std::string& dateText = textField(message, "date");
      // fallbackTime is evaluated before value_or runs, so it is computed even when the date
      // parses.
      const DateTime createdAt = parseDate(dateText).value_or(fallbackTime(chat, entry));
      ChatHistoryItem item = ChatHistoryItem::single(*role, "", createdAt);
      item.content = piecesOf(field(message, "content"), *chat.name, imageDir, report);
      chat.items.edit().push_back(std::move(item));
    }
    return chat;
  } catch (...) {
    report.images.resize(imagesBefore);
    throw;
  }
}

ImportReport GPTNextConvertor::fromDocument(std::string_view text, const std::string& imageDir) {
  Value document;
  // JSON syntax errors become WrongExportError for this export kind, keeping the parser's message
  // for the log.
  try {
    document = tessel::json::parse(text);
  } catch (const tessel::json::ParseError& error) {
    throw WrongExportError(WrongExportError::Expected::nextWeb, error.message());
  }
  const Value* store = document.find("chat-next-web-store");
  const Value* sessions = store ? store->find("sessions") : nullptr;
  // A valid JSON document without a sessions list under the store key is reported as the wrong
  // export too.
  if (!sessions || !sessions->is<List>()) {
    throw WrongExportError(WrongExportError::Expected::nextWeb, patternMatchingError);
  }
  ImportReport report;
  convertEach(sessions->as<List>(), "topic", report, [&](const Value& entry, ImportReport& into) {
    return toChatHistory(entry, imageDir, into);
  });
  return report;
}

ImportReport GPTNextConvertor::fromText(const tessel::json::PaddedText& text,
                                        const std::string& imageDir) {
  return fromDocument(text.text(), imageDir);
}

tessel::Task<ImportReport> GPTNextConvertor::fromFileOnWorker(std::string path,
                                                              std::string imageDir) {
  // Delegates to the shared worker template, instantiated with fromText as the converter.
  return import::fromFileOnWorker<&GPTNextConvertor::fromText>(std::move(path),
                                                               std::move(imageDir));
}

}  // namespace quorix::import
