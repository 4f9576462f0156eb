#pragma once

#include <string>
#include <string_view>

namespace quorix::chat {

// Text added to an answer's two parts.
struct AnswerParts {
  std::string reasoning;
  std::string answer;
};

// Parts a model's content into the thinking it put first between <think> and </think> and
// the answer after it, as the content arrives in pieces cut anywhere. Content that does not
// open with the tag (after white space) is all answer.
class ThinkTagSplitter {
 public:
  AnswerParts feed(std::string_view piece);
  // What is still held back once the content has ended: a tag's beginning that never
  // finished.
  AnswerParts finish();

 private:
  enum class State { opening, thinking, afterThinking, answering };

  void take(AnswerParts& parts);

  State state_ = State::opening;
  bool thoughtYet_ = false;
  // Text that may yet turn out to be part of a tag.
  std::string held_;
};

}  // namespace quorix::chat
