/*
 * Converts the chat enums to and from their JSON names and stored codes, and gives each role its
 * sign and colour. Each name table is indexed by the enum's numeric value, so the table order must
 * match the enum declarations.
 */
#include "quorix_app/data/model/chat/chat_enums.h"

#include <array>

namespace quorix::chat {
namespace {

constexpr std::array<std::string_view, 4> kRoleNames = {"user", "assist", "system", "tool"};
constexpr std::array<std::string_view, 3> kContentTypeNames = {"text", "audio", "image"};
constexpr std::array<std::string_view, 2> kAnswerEndNames = {"stopped", "cutOff"};

template <class Enum, size_t N>
std::optional<Enum> fromName(const std::array<std::string_view, N>& names, std::string_view text) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view jsonName(ChatRole role) { return kRoleNames[static_cast<size_t>(role)]; }

std::string_view jsonName(ChatContentType type) {
  return kContentTypeNames[static_cast<size_t>(type)];
}

std::string_view jsonName(AnswerEnd end) { return kAnswerEndNames[static_cast<size_t>(end)]; }

std::optional<ChatRole> chatRoleFromString(std::string_view text) {
  return fromName<ChatRole>(kRoleNames, text);
}

std::optional<ChatContentType> chatContentTypeFromString(std::string_view text) {
  return fromName<ChatContentType>(kContentTypeNames, text);
}

std::optional<AnswerEnd> answerEndFromString(std::string_view text) {
  return fromName<AnswerEnd>(kAnswerEndNames, text);
}

ChatRole chatRoleFromByte(uint8_t code) {
  // Any byte past the table, such as 9, reads as user instead of failing.
  return code < kRoleNames.size() ? static_cast<ChatRole>(code) : ChatRole::user;
}

ChatContentType chatContentTypeFromByte(uint8_t code) {
  return code < kContentTypeNames.size() ? static_cast<ChatContentType>(code)
                                         : ChatContentType::text;
}

// Only 1 means an image chat; every other byte reads as text.
ChatType chatTypeFromByte(uint8_t code) { return code == 1 ? ChatType::img : ChatType::text; }

std::optional<AnswerEnd> answerEndFromCode(int64_t code) {
  // Negative and too-large codes both give none; 0 and 1 map to stopped and cutOff.
  if (code < 0 || code >= static_cast<int64_t>(kAnswerEndNames.size())) return std::nullopt;
  return static_cast<AnswerEnd>(code);
}

std::string localized(ChatRole role, std::string_view avatar) {
  switch (role) {
    case ChatRole::user:
      return std::string(avatar);
    case ChatRole::assist:
      return "🤖";
    case ChatRole::system:
      return "⚙\uFE0F";
    case ChatRole::tool:
      return "🛠\uFE0F";
  }
  return {};
}

uint32_t color(ChatRole role, uint32_t primary) {
  // 0x80 in the alpha byte is half opacity. For primary 0xFF112233, rgb is 0x112233. User gives
  // 0x80112233. Assist sets blue to 233, giving 0x801122E9; system sets red to 233, giving
  // 0x80E92233; tool sets blue to 33, giving 0x80112221.
  constexpr uint32_t halfOpaque = 0x80000000;
  const uint32_t rgb = primary & 0xFFFFFF;
  switch (role) {
    case ChatRole::user:
      return halfOpaque | rgb;
    case ChatRole::assist:
      return halfOpaque | (rgb & 0xFFFF00) | 233;
    case ChatRole::system:
      return halfOpaque | (rgb & 0x00FFFF) | (233u << 16);
    case ChatRole::tool:
      return halfOpaque | (rgb & 0xFFFF00) | 33;
  }
  return halfOpaque | rgb;
}

}  // namespace quorix::chat
