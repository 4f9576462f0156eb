/*
 * Splits streamed model content into reasoning and answer with a small state machine. feed appends
 * each piece to a held buffer, and take moves all that is certain into the returned parts, keeping
 * back only text that could still begin a tag. The states advance from opening to thinking,
 * afterThinking and answering, and never go back. finish flushes what is still held once the
 * stream ends, and leaves the state unchanged.
 */
#include "quorix_app/core/chat/think_tag_splitter.h"

#include <algorithm>

namespace quorix::chat {
namespace {

constexpr std::string_view openTag = "<think>";
constexpr std::string_view closeTag = "</think>";

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::string_view trimStart(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
  return text.substr(static_cast<size_t>(first - text.begin()));
}

// How many characters at the end of `text` could begin `tag`.
size_t tagStartAtEnd(std::string_view text, std::string_view tag) {
  // Lengths start below the tag's full size, because a whole tag would already have been found by
  // find. For "ab</th" and "</think>" it returns 4.
  for (size_t length = std::min(text.size(), tag.size() - 1); length > 0; --length) {
    if (tag.starts_with(text.substr(text.size() - length))) return length;
  }
  return 0;
}

}  // namespace

AnswerParts ThinkTagSplitter::feed(std::string_view piece) {
  held_ += piece;
  AnswerParts parts;
  take(parts);
  return parts;
}

void ThinkTagSplitter::take(AnswerParts& parts) {
  while (!held_.empty()) {
    switch (state_) {
      case State::opening: {
        const std::string_view start = trimStart(held_);
        if (start.starts_with(openTag)) {
          // Removes the leading white space and the tag together: "  <think>hi" loses 9 characters
          // and leaves "hi".
          held_.erase(0, held_.size() - start.size() + openTag.size());
          state_ = State::thinking;
          continue;
        }
        // Blank text, or a partial tag such as "<thi", is held until more arrives. Anything else
        // makes all the content answer, its leading white space included.
        if (start.empty() || openTag.starts_with(start)) return;
        state_ = State::answering;
        continue;
      }
      case State::thinking: {
        // The thinking's own leading white space carries nothing.
        if (!thoughtYet_) held_.erase(0, held_.size() - trimStart(held_).size());
        if (held_.empty()) return;
        thoughtYet_ = true;
        const size_t end = held_.find(closeTag);
        if (end != std::string::npos) {
          parts.reasoning += std::string_view(held_).substr(0, end);
          held_.erase(0, end + closeTag.size());
          state_ = State::afterThinking;
          continue;
        }
        const size_t kept = tagStartAtEnd(held_, closeTag);
        parts.reasoning += std::string_view(held_).substr(0, held_.size() - kept);
        held_.erase(0, held_.size() - kept);
        return;
      }
      case State::afterThinking: {
        const size_t spaces = held_.size() - trimStart(held_).size();
        held_.erase(0, spaces);
        if (!held_.empty()) state_ = State::answering;
        continue;
      }
      case State::answering:
        parts.answer += held_;
        held_.clear();
        return;
    }
  }
}

AnswerParts ThinkTagSplitter::finish() {
  AnswerParts parts;
  if (state_ == State::thinking) {
    // While thinking, only a partial close tag can be held, so it goes back to the reasoning. In
    // opening, the held text is white space or a partial open tag, and it becomes answer.
    parts.reasoning = std::move(held_);
  } else if (state_ == State::opening) {
    parts.answer = std::move(held_);
  }
  held_.clear();
  return parts;
}

}  // namespace quorix::chat
