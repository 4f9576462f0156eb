/*
 * Checks when a finished answer raises a notice and what the notice holds. A notice appears only
 * when the window is not in front and notices are on. Its title is the chat's name, or the
 * localized untitled text when there is none. Its text is the first non-blank line of the answer,
 * trimmed, and cut to 119 characters plus an ellipsis. Broken UTF-8 in either text comes out as
 * replacement characters.
 */
#include "quorix_app/core/home/answer_notice.h"

#include <gtest/gtest.h>

#include "quorix_app/l10n/l10n.h"

namespace quorix::home {
namespace {

// Every chat gets the same id, "chat", and only its name varies, so a nullopt name gives an
// untitled chat.
chat::ChatHistory chatNamed(std::optional<std::string> name) {
  chat::ChatHistory made{"chat"};
  made.name = std::move(name);
  return made;
}

TEST(AnswerNotice, NamesTheChatOverTheFirstLineOnlyWhileThePersonLooksElsewhere) {
  // 200 one-byte characters, well past the cut, which keeps 119 of them and adds the ellipsis.
  const std::string longLine(200, 'a');
  // 130 two-byte characters: a byte cut at 119 characters would split one.
  std::string accented;
  for (int i = 0; i < 130; ++i) accented += "é";
  struct Case {
    const char* name;
    std::optional<std::string> chatName;
    AnswerEnding ending;
    std::optional<AnswerNotice> expected;
  };
  const Case cases[] = {
      {"finished in the background",
       "Trip",
       {"Hello, world!\nMore", false, true},
       AnswerNotice{"Trip", "Hello, world!"}},
      {"window in front", "Trip", {"Hello", true, true}, std::nullopt},
      {"turned off", "Trip", {"Hello", false, false}, std::nullopt},
      {"untitled chat",
       std::nullopt,
       {"Hi", false, true},
       AnswerNotice{l10n::l10n.untitled(), "Hi"}},
      {"blank lines first",
       "Trip",
       {"\n  \r\n  Sure thing  \nNext", false, true},
       AnswerNotice{"Trip", "Sure thing"}},
      {"error block",
       "Trip",
       {"The service answered 401: Incorrect API key\n\n```\nPOST /chat\n```", false, true},
       AnswerNotice{"Trip", "The service answered 401: Incorrect API key"}},
      {"nothing said", "Trip", {"", false, true}, AnswerNotice{"Trip", ""}},
      {"long line",
       "Trip",
       {longLine, false, true},
       AnswerNotice{"Trip", std::string(119, 'a') + "…"}},
      {"long line of two-byte characters",
       "Trip",
       {accented, false, true},
       AnswerNotice{"Trip", accented.substr(0, 119 * 2) + "…"}},
      {"broken UTF-8", "Trip\xff", {"ok\xc3", false, true}, AnswerNotice{"Trip\uFFFD", "ok\uFFFD"}},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(answerNotice(chatNamed(each.chatName), each.ending), each.expected) << each.name;
  }
}

}  // namespace
}  // namespace quorix::home
