/*
 * Tests the importer for a conversation export in which each conversation is a mapping of nodes
 * linked by parent and children ids. toChatHistory follows one branch of that tree and turns each
 * usable message into a chat item with a mapped role, a millisecond time, and text taken from
 * parts or code. When current_node names a node, the branch runs up to it through parents;
 * otherwise it starts at the root, found by its missing parent, and follows first children.
 * fromDocument converts each conversation in a top-level array and reports the ones it drops.
 */
#include "quorix_app/core/import/openai_convertor.h"

#include <gtest/gtest.h>

#include "quorix_app/core/import/wrong_export.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::import {
namespace {

using chat::ChatHistory;
using chat::ChatRole;
using tessel::store::Value;

// One node of a mapping: `message` is the message object's JSON, or null.
std::string node(const std::string& id, const std::string& parent,
                 const std::vector<std::string>& children, const std::string& message) {
  // Builds the quoted, comma-separated list of child ids; an empty parent is written as JSON null,
  // which marks the root.
  std::string childList;
  for (const auto& child : children) childList += (childList.empty() ? "\"" : ",\"") + child + "\"";
  return "\"" + id + "\":{\"id\":\"" + id +
         "\",\"parent\":" + (parent.empty() ? "null" : "\"" + parent + "\"") + ",\"children\":[" +
         childList + "],\"message\":" + message + "}";
}

std::string message(const std::string& role, const std::string& parts,
                    const std::string& createTime = "1700000000.5") {
  // parts and createTime are spliced in as raw JSON, so a test can pass null, an exponent or a
  // non-string part.
  return R"({"author":{"role":")" + role + R"("},"create_time":)" + createTime +
         R"(,"content":{"content_type":"text","parts":)" + parts + "}}";
}

std::string conversation(const std::string& nodes) {
  // Every conversation built here is titled T and carries its own create time of 1700000000.1
  // seconds.
  return R"({"title":"T","create_time":1700000000.1,"mapping":{)" + nodes + "}}";
}

ChatHistory convert(const std::string& text) {
  // Converts one conversation alone, letting any error escape to the test.
  return OpenAIConvertor::toChatHistory(tessel::json::parse(text));
}

std::vector<std::string> textsOf(const ChatHistory& chat) {
  std::vector<std::string> texts;
  // Only the first content piece of each item is read, and at() throws if an item has none.
  for (const auto& item : *chat.items) texts.push_back(item.content.at(0).raw);
  return texts;
}

TEST(OpenAIConvertorTest, FollowsTheFirstChildFromTheRootAndMapsRolesAndTimes) {
  // The root is found by its missing parent wherever it stands in the mapping.
  const ChatHistory chat = convert(conversation(
      node("a", "root", {"b", "side"}, message("user", R"(["Hi", "there"])", "1700000000.5")) +
      "," + node("root", "", {"a"}, message("system", R"(["root text is never imported"])")) + "," +
      node("side", "a", {}, message("assistant", R"(["regenerated"])")) + "," +
      node("b", "a", {"c"}, message("assistant", R"(["Hello"])", "1700000001.2349")) + "," +
      node("c", "b", {"d"}, message("critic", R"(["skipped"])")) + "," +
      node("d", "c", {"e"}, message("assist", R"([""])")) + "," +
      node("e", "d", {"f"}, message("tool", R"([])")) + "," +
      node("f", "e", {"g"}, message("system", R"(["Be brief."])", "-0.0015")) + "," +
      node("g", "f", {"missing"}, "null")));

  EXPECT_EQ(chat.name, "T");
  EXPECT_EQ(textsOf(chat), (std::vector<std::string>{"Hi\nthere", "Hello", "Be brief."}));
  // The walk goes a, b, c, d, e, f, g. Only a, b and f give items, and g's child is missing, so
  // the walk ends there. The times are truncated: 1700000000.5 s gives 1700000000500 ms,
  // 1700000001.2349 s gives 1700000001234 rather than 235, and -0.0015 s gives -1 ms.
  const std::pair<ChatRole, int64_t> expected[] = {
      {ChatRole::user, 1700000000500}, {ChatRole::assist, 1700000001234}, {ChatRole::system, -1}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ((*chat.items)[i].role, expected[i].first);
    EXPECT_EQ((*chat.items)[i].createdAt.micros, expected[i].second * 1000) << "truncated to ms";
  }
}

TEST(OpenAIConvertorTest, FollowsTheBranchEndingAtTheCurrentNode) {
  // "b2" is the regenerated answer the person last saw; the first child holds the old one.
  const std::string nodes = node("r", "", {"a"}, "null") + "," +
                            node("a", "r", {"b1", "b2"}, message("user", R"(["Hi"])")) + "," +
                            node("b1", "a", {"c1"}, message("assistant", R"(["old"])")) + "," +
                            node("c1", "b1", {}, message("user", R"(["old follow-up"])")) + "," +
                            node("b2", "a", {"c2"}, message("assistant", R"(["new"])")) + "," +
                            node("c2", "b2", {}, message("user", R"(["new follow-up"])"));
  const auto withCurrent = [&](const std::string& current) {
    return R"({"title":"T","current_node":)" + current + R"(,"mapping":{)" + nodes + "}}";
  };
  // c2 leads up through b2 and a, so the new answer and its follow-up are imported and b1's branch
  // is not.
  EXPECT_EQ(textsOf(convert(withCurrent("\"c2\""))),
            (std::vector<std::string>{"Hi", "new", "new follow-up"}));
  for (const std::string& current : {"null", "\"gone\"", "7"}) {
    EXPECT_EQ(textsOf(convert(withCurrent(current))),
              (std::vector<std::string>{"Hi", "old", "old follow-up"}))
        << "without a usable current node the first child leads: " << current;
  }
}

TEST(OpenAIConvertorTest, LongConversationsAreWholeAndLoopsGiveEachMessageOnce) {
  std::string nodes = node("n0", "", {"n1"}, "null");
  for (int i = 1; i <= 150; ++i) {
    nodes += "," + node("n" + std::to_string(i), "n" + std::to_string(i - 1),
                        {"n" + std::to_string(i + 1)},
                        message("user", "[\"" + std::to_string(i) + "\"]"));
  }
  const ChatHistory chat = convert(conversation(nodes));
  // A chain 150 nodes deep comes through whole, down to its last message.
  ASSERT_EQ(chat.items->size(), 150u);
  EXPECT_EQ(chat.items->back().content[0].raw, "150");

  // Down from the root, a first child that leads back up; up from a current node, parents
  // that go round without reaching a root.
  const std::string loops[] = {
      conversation(node("r", "", {"x"}, "null") + "," +
                   node("x", "r", {"y"}, message("user", R"(["x"])")) + "," +
                   node("y", "x", {"x"}, message("assistant", R"(["y"])"))),
      R"({"title":"T","current_node":"y","mapping":{)" +
          node("x", "y", {"y"}, message("user", R"(["x"])")) + "," +
          node("y", "x", {"x"}, message("assistant", R"(["y"])")) + "}}",
  };
  // Each message appears once, even though the links go round.
  for (const std::string& loop : loops) {
    EXPECT_EQ(textsOf(convert(loop)), (std::vector<std::string>{"x", "y"})) << loop;
  }
}

TEST(OpenAIConvertorTest, TimesAreWholeOrFractionalAndMissingOnesTakeTheOneBefore) {
  // a has no time of its own and takes the conversation's 1600000000.25 s. b gives 1700000000000
  // ms. c's 1e300 cannot be used, and d has no create_time, so both repeat b's time.
  const ChatHistory chat = convert(
      R"({"title":"T","create_time":1600000000.25,"mapping":{)" + node("r", "", {"a"}, "null") +
      "," + node("a", "r", {"b"}, message("user", R"(["a"])", "null")) + "," +
      node("b", "a", {"c"}, message("assistant", R"(["b"])", "1700000000")) + "," +
      node("c", "b", {"d"}, message("user", R"(["c"])", "1e300")) + "," +
      node("d", "c", {}, R"({"author":{"role":"assistant"},
                                       "content":{"content_type":"text","parts":["d"]}})") +
      "}}");
  std::vector<int64_t> millis;
  for (const auto& item : *chat.items) millis.push_back(item.createdAt.micros / 1000);
  EXPECT_EQ(millis,
            (std::vector<int64_t>{1600000000250, 1700000000000, 1700000000000, 1700000000000}));
}

TEST(OpenAIConvertorTest, TextOutsidePartsIsImportedAndObjectPartsLeftOut) {
  // The image pointer and the object part are dropped while the string part is kept. Code content
  // becomes a fenced block tagged with its language. The thoughts message and the message left
  // with only an object part give no item.
  const ChatHistory chat = convert(conversation(
      node("r", "", {"m"}, "null") + "," +
      node("m", "r", {"c"}, R"({"author":{"role":"user"},"create_time":1700000000.5,
          "content":{"content_type":"multimodal_text","parts":[
            {"content_type":"image_asset_pointer","asset_pointer":"file-service://x"},
            "What is in the picture?"]}})") +
      "," + node("c", "m", {"t"}, R"({"author":{"role":"assistant"},"create_time":1700000001.5,
          "content":{"content_type":"code","language":"python","text":"print 1"}})") +
      "," + node("t", "c", {"i"}, R"({"author":{"role":"assistant"},"create_time":null,
          "content":{"content_type":"thoughts","thoughts":[{"summary":"s","content":"c"}]}})") +
      "," + node("i", "t", {}, R"({"author":{"role":"assistant"},"create_time":1700000002.5,
          "content":{"content_type":"text","parts":[{"x":1}]}})")));
  EXPECT_EQ(textsOf(chat),
            (std::vector<std::string>{"What is in the picture?", "```python\nprint 1\n```"}));
}

// Code shows as a code block, whatever the code holds and whatever names its language.
TEST(OpenAIConvertorTest, CodeBecomesAFencedBlockThatItsTextCannotClose) {
  struct Case {
    const char* name;
    const char* content;
    const char* text;
  };
  // A run of four backticks in the text makes the fence five long. An unknown language, or one
  // holding line breaks, is left off the fence.
  const Case cases[] = {
      {"trailing line breaks dropped", R"({"language":"sh","text":"ls\nls\n\n"})",
       "```sh\nls\nls\n```"},
      {"backticks inside", R"({"language":"md","text":"a ```` b"})", "`````md\na ```` b\n`````"},
      {"unknown language", R"({"language":"unknown","text":"x"})", "```\nx\n```"},
      {"no language", R"({"text":"x"})", "```\nx\n```"},
      {"a language that would end the fence", R"({"language":"py\n```\n# Hi","text":"x"})",
       "```\nx\n```"},
  };
  for (const Case& each : cases) {
    std::string content = each.content;
    // Inserts the content type at offset 1, just after the opening brace of each case's JSON.
    content.insert(1, R"("content_type":"code",)");
    const ChatHistory chat = convert(conversation(
        node("r", "", {"c"}, "null") + "," +
        node("c", "r", {},
             R"({"author":{"role":"assistant"},"create_time":1.5,"content":)" + content + "}")));
    EXPECT_EQ(textsOf(chat), (std::vector<std::string>{each.text})) << each.name;
  }
}

TEST(OpenAIConvertorTest, ConversationsOfTheWrongShapeFail) {
  // A non-string title or a mapping that is not an object throws.
  for (const char* text : {R"({"title":1,"mapping":{}})", R"({"title":"t","mapping":[]})"}) {
    EXPECT_THROW(convert(text), tessel::Error) << text;
  }
  // Without a root there is nothing to walk.
  EXPECT_TRUE(
      convert(conversation(node("m", "r", {}, message("user", R"(["x"])")))).items->empty());
}

TEST(OpenAIConvertorTest, DocumentImportsEachGoodConversationAndNamesTheOthers) {
  const std::string good = conversation(node("r", "", {"m"}, "null") + "," +
                                        node("m", "r", {}, message("user", R"(["x"])")));
  const ImportReport report = OpenAIConvertor::fromDocument(
      "[" + good + R"(,{"title":"Broken","mapping":[]},7,)" + good + "]");
  EXPECT_EQ(report.chats.size(), 2u);
  EXPECT_EQ(report.messageCount(), 2u);
  EXPECT_NE(report.chats[0].id, report.chats[1].id);
  EXPECT_EQ(report.skipped, (std::vector<std::string>{"Broken: Pattern matching error",
                                                      "#3: Pattern matching error"}));

  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // A lone object instead of an array, cut-short or empty text, a trailing comma and 5000-deep
  // nesting all throw WrongExportError, and the message it shows names the expected export.
  for (const std::string& text : {std::string(R"({"title":"t","mapping":{}})"), std::string("["),
                                  std::string(), std::string("[1,2,]"), deep}) {
    try {
      OpenAIConvertor::fromDocument(text);
      ADD_FAILURE() << text.substr(0, 40) << " converted";
    } catch (const WrongExportError&) {
      EXPECT_EQ(tessel::errorMessageOf(std::current_exception()), l10n::l10n.notOpenAIExport());
    }
  }
}

}  // namespace
}  // namespace quorix::import
