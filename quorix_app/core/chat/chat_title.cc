/*
 * Names a chat from its first message. genChatTitle runs only when the title setting is on and the
 * chat holds exactly one item. It sends the current model client a system prompt and that item's
 * first text. prettify then strips Markdown marks, book-title brackets, the prompt marker and
 * curly quotes, collapses blanks, cuts the text to 20 UTF-16 units and drops a service trailer. A
 * copy of the chat carrying the name is saved in the background and replaces the held chat, and
 * the history row and, for the open chat, the app bar title are then told to refresh.
 */
#include "quorix_app/core/chat/chat_title.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "quorix_app/core/chat/message_conversion.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/log/logger.h"
#include "tessel/utils/regex.h"

namespace quorix::chat {
namespace {

using home::home;

// The last line of defaultPrompt; a model that echoes it back has its first occurrence erased from
// the title.
constexpr std::string_view marker = "QUORIX>>>";
// The limit counts UTF-16 code units, so 20 ASCII letters fit, or 10 characters that take four
// bytes in UTF-8.
constexpr size_t maxTitleUnits = 20;

void eraseAll(std::string& text, std::string_view what) {
  // The search resumes at `at` itself, not past it, because the erase moves the rest of the text
  // into that place.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

// The longest prefix of `text` that takes at most `units` UTF-16 code units.
std::string prefixInUtf16Units(const std::string& text, size_t units) {
  size_t used = 0;
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, else four. With "a😀b" and 2 units, 'a' costs 1 and the emoji would bring the total to
    // 3, so only "a" is returned.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Only four-byte sequences need a surrogate pair in UTF-16.
    const size_t cost = length == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    at += length;
  }
  return text.substr(0, at);
}

// Bytes with the high bit set count as word characters, so an underscore between two non-ASCII
// letters is kept as well.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c & 0x80; }

// A line without its heading or quote marks.
std::string_view withoutLineMarks(std::string_view line) {
  const size_t hashes = line.find_first_not_of('#');
  // A heading is one to six '#' followed by a blank: "## Plan" gives "Plan", while "#tag" keeps
  // its mark. An all-'#' line yields npos and fails the range test.
  if (hashes > 0 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
    line.remove_prefix(hashes);
  } else if (line.starts_with('>')) {
    line.remove_prefix(1);
  } else {
    return line;
  }
  // min keeps substr in range when only blanks follow the mark, which gives an empty view.
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// A link or picture as its label, when `at` starts one; how much of the text it took.
std::optional<std::pair<std::string_view, size_t>> linkLabel(std::string_view text, size_t at) {
  // For "![cat](x.png)" at 0: open is 1, close is 5 and must be followed by '(', end is 12, so the
  // label is "cat" and 13 characters are taken.
  const size_t open = text[at] == '!' ? at + 1 : at;
  if (open >= text.size() || text[open] != '[') return std::nullopt;
  const size_t close = text.find(']', open);
  if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '(') {
    return std::nullopt;
  }
  const size_t end = text.find(')', close);
  if (end == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(open + 1, close - open - 1), end + 1 - at};
}

// The text a title shows of a Markdown line: no heading marks, emphasis, code marks or link
// targets. An underscore inside a word stays, as in snake_case.
std::string plainText(std::string_view markdown) {
  std::string plain;
  // `<=` lets a text that ends in '\n' yield a final empty line. Where no break remains, lineEnd
  // is clamped to the size.
  for (size_t lineStart = 0; lineStart <= markdown.size();) {
    const size_t lineEnd = std::min(markdown.find('\n', lineStart), markdown.size());
    const std::string_view line = withoutLineMarks(markdown.substr(lineStart, lineEnd - lineStart));
    for (size_t at = 0; at < line.size();) {
      // A link with an empty label, such as the "[](ID:…" trailer, is not replaced here. Its
      // brackets stay in the text, so claudeEndReg can still find it later.
      if (const auto link = linkLabel(line, at); link && !link->first.empty()) {
        plain += link->first;
        at += link->second;
        continue;
      }
      const char c = line[at];
      // In "snake_case" the '_' sits between word characters and stays; in "_word_" both
      // underscores fail the test and are dropped.
      const bool wordUnderscore = c == '_' && at > 0 && at + 1 < line.size() &&
                                  isWordChar(line[at - 1]) && isWordChar(line[at + 1]);
      const bool mark = c == '*' || c == '`' || (c == '_' && !wordUnderscore) ||
                        (c == '~' && at + 1 < line.size() && line[at + 1] == '~');
      if (mark) {
        at += c == '~' ? 2 : 1;
        continue;
      }
      plain += c;
      ++at;
    }
    // A break is kept between lines, but none is added after the last line.
    if (lineEnd < markdown.size()) plain += '\n';
    lineStart = lineEnd + 1;
  }
  return plain;
}

// A trailer some services append to answers.
const tessel::Regex& claudeEndReg() {
  // No closing ')' is required, so a trailer cut off by the length limit still matches.
  static const tessel::Regex pattern(R"(\[\]\(ID:\d+\|UUID:\S+)");
  return pattern;
}

// `text` with every run of blanks, tabs and line breaks made one blank, and none at the ends:
// a title shows on one line, where doubled or edge blanks only look like mistakes.
std::string singleSpaced(std::string_view text) {
  std::string spaced;
  for (const char c : text) {
    // A blank is added only after a non-blank, so a run of blanks collapses and a leading run adds
    // nothing. For example, "  a \n b " becomes "a b".
    if (!std::isspace(static_cast<unsigned char>(c))) {
      spaced += c;
    } else if (!spaced.empty() && spaced.back() != ' ') {
      spaced += ' ';
    }
  }
  if (spaced.ends_with(' ')) spaced.pop_back();
  return spaced;
}

void notifyTitleNodes(const std::string& chatId) {
  // The row is refreshed for any chat. The app bar title is refreshed only when this chat is the
  // one open.
  home().notifyHistoryRow(chatId);
  if (home().curChatId == chatId) home().appbarTitleRN.notify();
}

}  // namespace

// The prompt is built once, on first use, and shared by later calls.
const std::string& ChatTitleUtil::defaultPrompt() {
  static const std::string prompt =
      "Generate a title for the user content behind `QUORIX>>>` with requirements: \n"
      "0. you are generating a title, not a content.\n"
      "1. the language of the generated title should be the same as the user content\n"
      "2. title length <= 10 characters if Chinese, Japanese, Korean, etc.\n"
      "3. title length <= 20 letters if English, German, French, etc.\n"
      "4. the title should be meaningful, concise, no additional punctuation and only title "
      "itself.\n"
      "QUORIX>>>";
  return prompt;
}

// Markdown is removed first so that the brackets, marker and quotes are seen as plain text. Blanks
// are collapsed before the cut so they use no units, and again at the end because removing the
// trailer can leave one at an edge.
std::string ChatTitleUtil::prettify(std::string text) {
  text = plainText(text);
  if (text.starts_with("《")) text.erase(0, std::string_view("《").size());
  // "《" and "》" take three bytes each in UTF-8, so their sizes are taken from the literals.
  if (text.ends_with("》")) text.erase(text.size() - std::string_view("》").size());
  if (const size_t at = text.find(marker); at != std::string::npos) text.erase(at, marker.size());
  eraseAll(text, "“");
  eraseAll(text, "”");
  text = prefixInUtf16Units(singleSpaced(text), maxTitleUnits);
  if (const auto trailer = claudeEndReg().find(text)) text.erase(*trailer);
  return singleSpaced(text);
}

tessel::Task<void> genChatTitle(std::string chatId, ChatConfig config) {
  // With the setting off, nothing is sent and no node is notified.
  if (!store::Stores::setting().genTitle().fetch()) co_return;
  const store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) {
    home::tell("Gen Chat(" + chatId + ") not found");
    co_return;
  }
  // A chat with more than one item keeps its name, so later messages never rename it.
  if (chat->items->size() != 1) co_return;

  try {
    const auto client = res::OpenAICfg::client();
    if (!client) throw tessel::Error("No model service client");
    std::string firstText;
    // Only the first text piece is sent; a message of images alone sends an empty text.
    for (const ChatContent& piece : chat->items->front().content) {
      if (piece.type == ChatContentType::text) {
        firstText = piece.raw;
        break;
      }
    }
    const std::string prompt =
        res::OpenAICfg::current().genTitlePrompt.value_or(ChatTitleUtil::defaultPrompt());
    // The request holds two messages: the profile's title prompt, or else the default, and the
    // user text. No other history is sent.
    const CompletionMessage answer =
        co_await client->create({config.model,
                                 {toOpenAI(ChatHistoryItem::single(ChatRole::system, prompt)),
                                  toOpenAI(ChatHistoryItem::single(ChatRole::user, firstText))}});
    const std::string title = ChatTitleUtil::prettify(answer.content.value_or(""));
    // An empty title leaves the old name, and returning here also skips the notification.
    if (title.empty()) co_return;
    auto titled = std::make_shared<ChatHistory>(chat->copyWith(title, std::nullopt));
    // The save runs as its own task while the copy replaces the held chat at once, so the list
    // shows the new name without waiting for the write.
    tessel::spawn(store::save(titled));
    home().allHistories.replace(std::move(titled));
  } catch (const tessel::Error& error) {
    tessel::Loggers::app().warning("Gen title: " + error.message());
  }
  notifyTitleNodes(chatId);
}

}  // namespace quorix::chat
