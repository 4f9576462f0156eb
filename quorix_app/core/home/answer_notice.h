#pragma once

#include <optional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"

// The desktop notification that tells a person who looks elsewhere that an answer ended.
namespace quorix::home {

// An answer that finished or failed, and where the person was: `text` is the answer's text,
// or the error's. An answer the person stopped is no news to them.
struct AnswerEnding {
  std::string text;
  bool windowActive;
  bool noticesOn;
};

struct AnswerNotice {
  std::string title;
  std::string body;
  friend bool operator==(const AnswerNotice&, const AnswerNotice&) = default;
};

// The chat's name over the first line of the text; none while the person looks at the
// window or when they turned the notices off.
std::optional<AnswerNotice> answerNotice(const chat::ChatHistory& chat, const AnswerEnding& ending);

// The action a click on the notice runs, with the chat's id as its target.
inline constexpr const char* showChatAction = "show-chat";

// Tells the desktop that the answer in chat `chatId` ended, when answerNotice says so.
void noticeAnswerEnd(const std::string& chatId, const std::string& text);
// Takes the chat's notice back: the person has the chat in front of them.
void withdrawAnswerNotice(const std::string& chatId);

}  // namespace quorix::home
