#include "quorix_app/core/import/openai_convertor.h"

#include <gtest/gtest.h>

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
  std::string childList;
  for (const auto& child : children) childList += (childList.empty() ? "\"" : ",\"") + child + "\"";
  return "\"" + id + "\":{\"id\":\"" + id +
         "\",\"parent\":" + (parent.empty() ? "null" : "\"" + parent + "\"") + ",\"children\":[" +
         childList + "],\"message\":" + message + "}";
}

std::string message(const std::string& role, const std::string& parts,
                    const std::string& createTime = "1700000000.5") {
  return R"({"author":{"role":")" + role + R"("},"create_time":)" + createTime +
         R"(,"content":{"content_type":"text","parts":)" + parts + "}}";
}

std::string conversation(const std::string& nodes) {
  return R"({"title":"T","create_time":1700000000.1,"mapping":{)" + nodes + "}}";
}

ChatHistory convert(const std::string& text) {
  return OpenAIConvertor::toChatHistory(tessel::json::parse(text));
}

std::vector<std::string> textsOf(const ChatHistory& chat) {
  std::vector<std::string> texts;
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
  const std::pair<ChatRole, int64_t> expected[] = {
      {ChatRole::user, 1700000000500}, {ChatRole::assist, 1700000001234}, {ChatRole::system, -1}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ((*chat.items)[i].role, expected[i].first);
    EXPECT_EQ((*chat.items)[i].createdAt.micros, expected[i].second * 1000) << "truncated to ms";
  }
}

TEST(OpenAIConvertorTest, WalksAtMostOneHundredSteps) {
  std::string nodes = node("n0", "", {"n1"}, "null");
  for (int i = 1; i <= 150; ++i) {
    nodes += "," + node("n" + std::to_string(i), "n" + std::to_string(i - 1),
                        {"n" + std::to_string(i + 1)},
                        message("user", "[\"" + std::to_string(i) + "\"]"));
  }
  const ChatHistory chat = convert(conversation(nodes));
  ASSERT_EQ(chat.items->size(), 100u);
  EXPECT_EQ(chat.items->back().content[0].raw, "100");

  // A tree whose first child leads back up ends at the same limit.
  const ChatHistory loop = convert(conversation(
      node("r", "", {"x"}, "null") + "," + node("x", "r", {"r"}, message("user", R"(["x"])"))));
  EXPECT_EQ(loop.items->size(), 50u);
}

TEST(OpenAIConvertorTest, NonTextContentIsLeftOutAndTheRestImported) {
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
  EXPECT_EQ(textsOf(chat), (std::vector<std::string>{"What is in the picture?"}));
}

TEST(OpenAIConvertorTest, ConversationsOfTheWrongShapeFail) {
  const std::string root = node("r", "", {"m"}, "null") + ",";
  for (const std::string& text : {
           std::string(R"({"title":1,"mapping":{}})"),
           std::string(R"({"title":"t","mapping":[]})"),
           conversation(root + node("m", "r", {}, message("user", R"(["x"])", "1700000000"))),
           conversation(root + node("m", "r", {}, message("user", R"(["x"])", "null"))),
           conversation(root + node("m", "r", {}, message("user", R"(["x"])", "1e300"))),
       }) {
    EXPECT_THROW(convert(text), tessel::Error) << text;
  }
  // Without a root there is nothing to walk.
  EXPECT_TRUE(
      convert(conversation(node("m", "r", {}, message("user", R"(["x"])")))).items->empty());
}

TEST(OpenAIConvertorTest, DocumentImportsEachGoodConversationAndDropsTheOthers) {
  const std::string good = conversation(node("r", "", {"m"}, "null") + "," +
                                        node("m", "r", {}, message("user", R"(["x"])")));
  const std::string whole = conversation(node("r", "", {"m"}, "null") + "," +
                                         node("m", "r", {}, message("user", R"(["x"])", "1")));
  const auto chats = tessel::runUntil(
      OpenAIConvertor::fromDocumentOnWorker("[" + good + "," + whole + ",7," + good + "]"));
  EXPECT_EQ(chats.size(), 2u);
  EXPECT_NE(chats[0].id, chats[1].id);

  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  for (const std::string& text : {std::string(R"({"title":"t","mapping":{}})"), std::string("["),
                                  std::string(), std::string("[1,2,]"), deep}) {
    EXPECT_THROW(OpenAIConvertor::fromDocument(text), tessel::Error) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quorix::import
