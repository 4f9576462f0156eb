#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorix::chat {

// Who speaks a message. The numeric values are the stored byte codes.
enum class ChatRole : uint8_t { user = 0, assist = 1, system = 2, tool = 3 };
// What a piece's `raw` holds.
enum class ChatContentType : uint8_t { text = 0, audio = 1, image = 2 };
// The kind of request the home page sends.
enum class ChatType : uint8_t { text = 0, img = 1 };
// How an answer that did not end normally ended. The numeric values are the stored codes.
enum class AnswerEnd : uint8_t { stopped = 0, cutOff = 1 };

std::string_view jsonName(ChatRole role);
std::string_view jsonName(ChatContentType type);
std::string_view jsonName(AnswerEnd end);

// The role whose name equals `text` exactly.
std::optional<ChatRole> chatRoleFromString(std::string_view text);
std::optional<ChatContentType> chatContentTypeFromString(std::string_view text);
std::optional<AnswerEnd> answerEndFromString(std::string_view text);

// Stored bytes outside the table read as the first member.
ChatRole chatRoleFromByte(uint8_t code);
ChatContentType chatContentTypeFromByte(uint8_t code);
ChatType chatTypeFromByte(uint8_t code);
// Unknown codes read as none: an end this version does not know is shown as a plain answer.
std::optional<AnswerEnd> answerEndFromCode(int64_t code);

// The role's sign in the chat view; the user's is their avatar setting.
std::string localized(ChatRole role, std::string_view avatar);
// The role's colour as ARGB: the theme's `primary` with one channel set per role, at half
// opacity.
uint32_t color(ChatRole role, uint32_t primary);

}  // namespace quorix::chat
