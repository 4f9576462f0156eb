/*
 * Defines the history tool: its description and schema for the model, the confirmation text built
 * from the keywords, and a run that takes chats from the history store and returns each one as its
 * title or as Markdown. Keyword entries that are not text are dropped, both from what the person
 * is shown and from the search.
 */
#include "quorix_app/core/tools/tf_history.h"

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/tools/tool_args.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/utils/strings.h"

namespace quorix::tools {

using l10n::l10n;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

namespace {

// The entries of "keywords" that are texts, in order.
std::vector<std::string> keywordTexts(const List& keywords) {
  std::vector<std::string> texts;
  for (const Value& keyword : keywords) {
    if (const auto* text = keyword.tryAs<std::string>()) texts.push_back(*text);
  }
  return texts;
}

// The keywords asked for; none when the argument is missing or not a list.
std::vector<std::string> keywordsOf(const Value& args) {
  const Value* keywords = args.find("keywords");
  const List* list = keywords ? keywords->tryAs<List>() : nullptr;
  return list ? keywordTexts(*list) : std::vector<std::string>{};
}

}  // namespace

std::string TfHistory::description() const {
  return "Find the chats including the keywords in the history.\n"
         "Then send the titles of the history chats to the AI to select the chats that need to "
         "be loaded as contexts.\n"
         "Only call this func if users explicitly ask to load the history chats.\n"
         "The user's prompt maybe included.";
}

Value TfHistory::parameters() const {
  return objectSchema(Map{
      {"keywords", Map{{"type", "array"},
                       {"items", Map{{"type", "string"}}},
                       {"description",
                        "Keywords to search in the history.\nIf empty, send all chats with [count] "
                        "constraint."}}},
      {"onlyTitles", schemaProperty("boolean", "Only send the titles of the history chats.")},
      {"count",
       schemaProperty("integer",
                      "The count of the history chats to send, default 3.\n"
                      "Only override this if users explicitly ask to load more(users input eg: "
                      "'all chats', 'recent 10 chats') chats.\n"
                      "If users want to load all chats, set it to -1.")},
  });
}

std::string TfHistory::summary(const Value& args) const {
  return l10n.historyToolHelp(keywordsOf(args));
}

std::vector<CallDetail> TfHistory::details(const Value& args) const {
  // A single detail row with the keywords joined by ", ". The row is empty when no keywords were
  // given.
  return {{l10n.keywords(), tessel::join(keywordsOf(args), ", ")}};
}

tessel::Task<ToolResult> TfHistory::run(Value args, ToolRun) {
  // A missing keywords argument, or one that is not a list, ends the run with no result rather
  // than an error. An empty list still goes to the store.
  const List* keywords = listArg(args, "keywords");
  if (!keywords) co_return std::nullopt;
  // count defaults to 3. Any other value, including the -1 the schema mentions, goes to take()
  // unchanged.
  const int64_t count = intArg(args, "count").value_or(3);
  const bool onlyTitles = boolArg(args, "onlyTitles").value_or(false);

  std::vector<chat::ChatContent> pieces;
  for (const store::ChatRef& chat : store::Stores::history().take(count, keywordTexts(*keywords))) {
    // When only titles are sent, a chat without a name falls back to the localized untitled label.
    pieces.push_back(
        textPiece(onlyTitles ? chat->name.value_or(l10n.untitled()) : chat::toMarkdown(*chat)));
  }
  co_return pieces;
}

}  // namespace quorix::tools
