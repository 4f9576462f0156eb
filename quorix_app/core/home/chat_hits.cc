/*
 * Finds up to hitsPerChat messages of one stored chat that hold a query, and turns each match into
 * a one-line snippet with the byte range of the marked text. hitsInStoredChat reads the record
 * header and skips to the messages field. From there, either hitsInPieces scans the encoded pieces
 * where they lie, or hitsAcrossMessages decodes the items and joins their Markdown with line
 * breaks, so that a query containing a line break can span messages. Chats in the older JSON form
 * are decoded whole and take the same two paths. hitAround trims the match's line around the
 * match.
 */
#include "quorix_app/core/home/chat_hits.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <ranges>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "tessel/store/value_codec.h"

namespace quorix::home {
namespace {

using Match = tessel::CaseInsensitiveFinder::Match;

// Enough text before the match to tell what it is about, and a line that fits a result row.
constexpr size_t contextBefore = 40;
constexpr size_t lineMost = 160;
constexpr size_t wordReach = 15;
constexpr std::string_view ellipsis = "…";

// UTF-8 continuation bytes have the bit form 10xxxxxx.
bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The start of the character that holds byte `at`.
size_t charStart(std::string_view text, size_t at) {
  while (at > 0 && at < text.size() && isContinuation(text[at])) --at;
  return at;
}

// Valid UTF-8 with line breaks and tabs as spaces, as one line of a label shows it.
std::string shownPart(std::string_view part) {
  // The length is passed, so `part` need not end in a NUL; the valid copy is freed with g_free
  // when it leaves scope.
  const std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(part.data(), static_cast<gssize>(part.size())), &g_free);
  std::string shown(valid.get());
  std::ranges::replace_if(
      shown, [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return shown;
}

std::vector<SearchHit> hitsAcrossMessages(const chat::ChatItems& items,
                                          const tessel::CaseInsensitiveFinder& finder) {
  std::string text;
  std::vector<std::pair<size_t, const std::string*>> starts;
  for (const chat::ChatHistoryItem& item : items) {
    // A '\n' goes before every item but the first, and the recorded start lies after it.
    if (!starts.empty()) text += '\n';
    starts.emplace_back(text.size(), &item.id);
    text += chat::toMarkdown(item);
  }
  std::vector<SearchHit> hits;
  // Each search resumes at the previous match's end, so matches never overlap.
  for (auto match = finder.find(text); match && hits.size() < hitsPerChat;
       match = finder.find(text, match->end)) {
    // upper_bound finds the first item starting after the match, and the entry before it owns the
    // match. With starts 0 and 50, a match at 60 belongs to the second item and a match at 0 to
    // the first.
    const auto owner = std::ranges::upper_bound(starts, match->begin, {},
                                                &std::pair<size_t, const std::string*>::first);
    const std::string& itemId = *std::prev(owner)->second;
    // Only the first match in each message makes a hit. A match that runs across a line break
    // counts for the message it starts in.
    if (hits.empty() || hits.back().itemId != itemId)
      hits.push_back(hitAround(itemId, text, *match));
  }
  return hits;
}

std::vector<SearchHit> hitsInPieces(std::string_view encodedItems,
                                    const tessel::CaseInsensitiveFinder& finder) {
  std::vector<SearchHit> hits;
  chat::anyPiece(encodedItems, [&](const chat::PieceView& piece) {
    // Once a message has a hit, its later pieces are passed over, so each message gives one hit.
    if (!hits.empty() && hits.back().itemId == piece.itemId) return false;
    // A text piece is its own Markdown.
    std::string markdown;
    std::string_view text = piece.raw;
    // Other piece types are turned into Markdown in a local string, and `text` views it only until
    // hitAround copies what it needs.
    if (piece.type != chat::ChatContentType::text) {
      markdown = chat::toMarkdown(piece.type, piece.raw, piece.itemId);
      text = markdown;
    }
    if (const auto match = finder.find(text)) {
      hits.push_back(hitAround(std::string(piece.itemId), text, *match));
    }
    // The callback returns true once hitsPerChat hits are held.
    return hits.size() >= hitsPerChat;
  });
  return hits;
}

}  // namespace

SearchHit hitAround(std::string itemId, std::string_view text, Match match) {
  // match.begin == 0 is checked first, since begin - 1 would wrap around; the line starts after
  // the last '\n' before the match, or at 0.
  size_t lineBegin = match.begin == 0 ? std::string_view::npos : text.rfind('\n', match.begin - 1);
  lineBegin = lineBegin == std::string_view::npos ? 0 : lineBegin + 1;
  size_t lineEnd = text.find('\n', match.end);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  size_t begin = lineBegin;
  while (begin < match.begin && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  // Example: a match at byte 100 of a line starting at 0 is more than 40 bytes in, so the start
  // moves to byte 60 (or the start of its character).
  const bool cutBefore = match.begin - begin > contextBefore;
  if (cutBefore) {
    begin = charStart(text, match.begin - contextBefore);
    // Rather from the start of a word, when one starts soon.
    const size_t space = text.substr(0, std::min(begin + wordReach, match.begin)).find(' ', begin);
    if (space != std::string_view::npos) begin = space + 1;
  }
  size_t end = lineEnd;
  // The line is capped at lineMost bytes from the start, but never inside the match. With begin 60
  // and a line ending at 400, end becomes the character start at 220, or match.end if that lies
  // further.
  if (end - begin > lineMost) end = std::max(match.end, charStart(text, begin + lineMost));
  const std::string before = (cutBefore ? std::string(ellipsis) : std::string()) +
                             shownPart(text.substr(begin, match.begin - begin));
  const std::string marked = shownPart(text.substr(match.begin, match.end - match.begin));
  const std::string after = shownPart(text.substr(match.end, end - match.end)) +
                            (end < lineEnd ? std::string(ellipsis) : std::string());
  // markBegin and markEnd count bytes of the shown line, including a leading ellipsis, which is
  // three bytes in UTF-8.
  return SearchHit{std::move(itemId), before + marked + after, before.size(),
                   before.size() + marked.size()};
}

std::vector<SearchHit> hitsInStoredChat(std::string_view encodedChat,
                                        const tessel::CaseInsensitiveFinder& finder,
                                        bool acrossMessages) {
  using tessel::store::Tag;
  tessel::store::BinaryReader in(encodedChat);
  // A value that does not open with a record tag is read as JSON instead.
  if (in.peekTag() != Tag::record) {
    // Chats kept in their JSON form by earlier versions.
    const chat::ChatHistory chat =
        chat::ChatHistory::fromJson(tessel::store::decodeValue(encodedChat));
    return acrossMessages ? hitsAcrossMessages(*chat.items, finder)
                          : hitsInPieces(chat::encodeItems(*chat.items), finder);
  }
  // The type id is looked up once for the process.
  static const uint8_t chatTypeId =
      tessel::store::RecordAdapters::byType(typeid(chat::ChatHistory))->typeId;
  in.readRecordHeader(chatTypeId);
  // The messages are field 1; the fields before them are skipped.
  const uint8_t fields = in.readByte();
  for (uint8_t field = 0; field < fields; ++field) {
    if (in.readByte() != 1) {
      in.skipValue();
      continue;
    }
    const size_t start = in.position();
    // The pieces scan starts at the messages field and reads the encoded bytes in place.
    if (!acrossMessages) return hitsInPieces(encodedChat.substr(start), finder);
    in.skipValue();
    // skipValue moves past the messages, so that readSince returns exactly their bytes.
    return hitsAcrossMessages(chat::decodeItems(in.readSince(start)), finder);
  }
  // Reached only when no field numbered 1 was found.
  throw tessel::store::DecodeError("A chat without messages");
}

}  // namespace quorix::home
