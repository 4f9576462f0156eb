/*
 * Checks that a streaming splitter moves a think block found at the very start of the content,
 * after any leading white space, into the reasoning and leaves everything else as the answer. Each
 * case is fed whole, then one byte at a time, then as two pieces split at every offset, and all
 * three ways must give the same totals.
 */
#include "quorix_app/core/chat/think_tag_splitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorix::chat {
namespace {

// Sums the reasoning and answer from each feed call and from the closing finish call. finish must
// come last because the splitter can hold text back: in the cut-inside-the-closing-tag case,
// so</thi only comes out, as reasoning, at the end.
AnswerParts splitInPieces(const std::vector<std::string_view>& pieces) {
  ThinkTagSplitter splitter;
  AnswerParts whole;
  const auto add = [&whole](const AnswerParts& parts) {
    whole.reasoning += parts.reasoning;
    whole.answer += parts.answer;
  };
  for (const std::string_view piece : pieces) add(splitter.feed(piece));
  add(splitter.finish());
  return whole;
}

TEST(ThinkTagSplitter, MovesALeadingThinkBlockApartWhereverTheContentIsCut) {
  const struct {
    const char* name;
    std::string content;
    std::string reasoning;
    std::string answer;
  } cases[] = {
      {"thinking then answer", "<think>\nSix times seven.\n</think>\n\n42", "Six times seven.\n",
       "42"},
      {"white space before the tag", " \n<think>hm</think>ok", "hm", "ok"},
      {"both empty", "<think></think>", "", ""},
      {"thinking only", "<think>just thinking</think>", "just thinking", ""},
      {"cut while thinking", "<think>half a tho", "half a tho", ""},
      {"cut inside the closing tag", "<think>so</thi", "so</thi", ""},
      {"a closing look-alike inside", "<think>a </b> <th </thinker></think>x",
       "a </b> <th </thinker>", "x"},
      {"no tag", "Hello <think>not here</think>", "", "Hello <think>not here</think>"},
      {"only the tag's beginning", "<thi", "", "<thi"},
      {"another tag", "<thinking>x", "", "<thinking>x"},
      {"multi-byte text", "<think>数 👋</think>答", "数 👋", "答"},
      {"white space only", "\n\n", "", "\n\n"},
  };
  for (const auto& c : cases) {
    const auto check = [&c](const AnswerParts& parts, const std::string& how) {
      EXPECT_EQ(parts.reasoning, c.reasoning) << c.name << ", " << how;
      EXPECT_EQ(parts.answer, c.answer) << c.name << ", " << how;
    };
    const std::string_view content = c.content;
    check(splitInPieces({content}), "whole");
    std::vector<std::string_view> bytes;
    // One-byte pieces cut every tag and every multi-byte character, such as the emoji, across
    // separate feed calls.
    for (size_t at = 0; at < content.size(); ++at) bytes.push_back(content.substr(at, 1));
    check(splitInPieces(bytes), "byte by byte");
    // The offset runs up to size inclusive, so the first and last splits pair the content with an
    // empty piece; a 4-byte content such as <thi gives five checks.
    for (size_t split = 0; split <= content.size(); ++split) {
      check(splitInPieces({content.substr(0, split), content.substr(split)}),
            "split at " + std::to_string(split));
    }
  }
}

}  // namespace
}  // namespace quorix::chat
