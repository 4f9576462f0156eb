#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quorix_app/core/backup/backup.h"
#include "tessel/json/json.h"

namespace quorix::backup {
namespace {

// What a backup read from a document holds, as comparable text.
std::string summary(const Backup& backup) {
  return std::to_string(backup.version) + " " + tessel::json::write(backup.toJson());
}

// The streamed reader against the value tree of a whole-document parse: the same backup, or
// an error from both. Gives the streamed one.
std::optional<Backup> readBothWays(const std::string& text) {
  std::optional<Backup> streamed, tree;
  try {
    streamed = Backup::fromJsonString(text);
  } catch (const tessel::Error&) {
  }
  try {
    tree = Backup::fromJson(tessel::json::parse(text));
  } catch (const tessel::Error&) {
  }
  EXPECT_EQ(streamed.has_value(), tree.has_value()) << text;
  if (streamed && tree) EXPECT_EQ(summary(*streamed), summary(*tree)) << text;
  return streamed;
}

std::string chatIds(const Backup& backup) {
  std::string ids;
  for (const auto& chat : backup.history) ids += chat.id + ";";
  return ids;
}

std::string chatWithId(const std::string& id) {
  return R"({"id":")" + id +
         R"(","items":[{"role":"user","content":[{"type":"text","raw":"hi","id":"p"}],)"
         R"("createdAt":"2024-05-01T09:05:07.250","id":"m"}]})";
}
const std::string chat = chatWithId("c");

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BackupDocumentTest, AFaultAnywhereRefusesTheDocument) {
  const std::string cases[] = {
      R"({"unknown":[tru],"version":2})",
      R"({"history":[{"id":3,"items":[nul]}]})",
      R"({"history":[{},{"id":3,"items":[nul]}]})",
      R"({"history":[{},{"x":[1}],"id":"a"}]})",
      R"({"history":[{},{},{"x":tru}]})",
      R"({"history":[{"id":"a","items":[{"role":"nobody","content":[],"x":01}]}]})",
      R"({"history":[{"id":"a","items":[{"content":[{"type":"text"}],"x":[1}]}]}]})",
      R"({"history":[7,"\x"]})",
      R"({"tools":["\x"]})",
      R"({"tools":{"a":1e999}})",
      R"({"\q":1})",
      R"({"version":2,"version":fals})",
      R"({"version":2} x)",
      R"({"version":2)",
      R"({"version":"a)"
      "\t"
      R"(b"})",
      "[1,2]",
      "2",
      "",
  };
  for (const std::string& text : cases) EXPECT_FALSE(readBothWays(text)) << text;
}

TEST(BackupDocumentTest, NestingIsRefusedAtTheDepthAWholeDocumentParseRefuses) {
  struct Case {
    std::string text;
    bool read;
  };
  // Lists and objects nest at most 1,024 deep, counting the document's object; a chat lies
  // three deep, on either thread.
  const Case cases[] = {
      {R"({"x":)" + nested(1023) + "}", true},
      {R"({"x":)" + nested(1024) + "}", false},
      {R"({"x":)" + nested(200000) + "}", false},
      {R"({"history":[{"x":)" + nested(1021) + "}]}", true},
      {R"({"history":[{"x":)" + nested(1022) + "}]}", false},
      {R"({"history":[{},{"x":)" + nested(1021) + "}]}", true},
      {R"({"history":[{},{"x":)" + nested(1022) + "}]}", false},
  };
  for (const auto& [text, read] : cases) {
    EXPECT_EQ(readBothWays(text).has_value(), read) << text.substr(0, 40);
  }
}

TEST(BackupDocumentTest, StreamedAndTreeReadsAgreeOnOddButValidDocuments) {
  struct Case {
    std::string text;
    int64_t version, lastModTime;
    std::string chatIds;
  };
  const Case cases[] = {
      // Members out of the written order, escaped keys and texts, white space.
      {R"({ "lastModTime" : 5 , "history" : [ {"items":[],"\u0069d":"x\ny\"z"} ] , "version" : 2 })",
       2, 5, "x\ny\"z;"},
      // The first member of a key counts, a null one as missing.
      {R"({"version":2,"version":3,"lastModTime":null,"lastModTime":9})", 2, 0, ""},
      // Elements that are not objects or do not decode are dropped; the rest stands.
      {R"({"history":[7,{"id":"bad"},null,)" + chat + R"(,[)" + chat + R"(]]})", 1, 0, "c;"},
      {R"({"history":[)" + chatWithId("a") + "," + chatWithId("b") + "," + chatWithId("c") + "," +
           chatWithId("d") + "," + chatWithId("e") + "]}",
       1, 0, "a;b;c;d;e;"},
      {R"({"history":{"id":"c"},"configs":"none","tools":[1]})", 1, 0, ""},
      // A chat whose second tool call fails is dropped whole.
      {R"({"history":[{"id":"t","items":[{"role":"assist","content":[],)"
       R"("createdAt":"2024-05-01T09:05:07.250","id":"m","toolCalls":[)"
       R"({"id":"1","type":"function","function":{"name":"f","arguments":"{}"}},{"id":"2"}]}]},)" +
           chat + "]}",
       1, 0, "c;"},
      // Tool values of every kind, numbers beyond 64 bits signed included.
      {R"({"tools":{"n":1.5,"u":18446744073709551615,"l":[true,null,"s",{"k":-0}]}})", 1, 0, ""},
      {R"({"version":2.0,"lastModTime":"5"})", 1, 0, ""},
      // An answer's own members, well or oddly typed, never cost the chat.
      {R"({"history":[{"id":"r","items":[{"role":"assist","content":[],)"
       R"("createdAt":"2024-05-01T09:05:07.250","id":"m","reasoning":"hm","thinkingSeconds":3,)"
       R"("usage":{"promptTokens":1,"completionTokens":2}},{"role":"assist","content":[],)"
       R"("createdAt":"2024-05-01T09:05:07.250","id":"o","reasoning":[1],"thinkingSeconds":"x",)"
       R"("usage":{"promptTokens":"1","completionTokens":{}}},{"role":"assist","content":[],)"
       R"("createdAt":"2024-05-01T09:05:07.250","id":"p","usage":[3]}]}]})",
       1, 0, "r;"},
  };
  for (const auto& [text, version, lastModTime, ids] : cases) {
    const auto read = readBothWays(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->version, version) << text;
    EXPECT_EQ(read->lastModTime, lastModTime) << text;
    EXPECT_EQ(chatIds(*read), ids) << text;
  }
}

// Documents in the form the writer gives them, whose chats are read apart on two threads.
TEST(BackupDocumentTest, WrittenDocumentsAgreeWithTheTreeChatForChat) {
  const auto written = [](const std::string& chats, const std::string& rest = "") {
    return R"({"version":2,"history":[)" + chats + R"(],"configs":[],"tools":{)" + rest +
           R"(},"lastModTime":7})";
  };
  std::string many, manyIds;
  for (int i = 0; i < 300; ++i) {
    many += (i ? "," : "") + chatWithId(std::to_string(i));
    manyIds += std::to_string(i) + ";";
  }
  // A chat's opening text where no chat opens: inside a text, a tool setting, a member no
  // reader takes.
  const std::string opening = R"({"id":"z","items":[]})";
  const std::string lookalikes[] = {
      R"({"id":"a","items":[],"name":"},{\"id\":\"b\",\"items\":["})",
      R"({"id":"a","items":[],"x":[{},)" + opening + R"(]})",
      R"({"id":"a","items":[],"x":[{}],"configs":[]})",
  };
  struct Case {
    std::string text;
    std::string chatIds;
  };
  const Case cases[] = {
      {written(many), manyIds},
      {written(chat), "c;"},
      {written(chatWithId("a") + R"(,{"id":"bad","items":[7]},)" + chatWithId("b")), "a;b;"},
      {written(lookalikes[0] + "," + chat), "a;c;"},
      {written(lookalikes[1] + "," + chat), "a;c;"},
      {written(chat + "," + lookalikes[2]), "c;a;"},
      {written(chat, R"("t":[{},)" + opening + R"(],"u":[],"configs":[])"), "c;"},
      // Nesting as deep as a whole-document parse takes.
      {written(chat + R"(,{"id":"n","items":[],"x":)" + nested(1021) + "}"), "c;n;"},
  };
  for (const auto& [text, ids] : cases) {
    const auto read = readBothWays(text);
    ASSERT_TRUE(read) << text.substr(0, 200);
    EXPECT_EQ(read->lastModTime, 7);
    EXPECT_EQ(chatIds(*read), ids) << text.substr(0, 200);
  }
  // A fault in any chat, or after the document, refuses it.
  const std::string refused[] = {
      written(many.substr(0, many.size() / 2) + "x" + many.substr(many.size() / 2)),
      written(chat + "," + R"({"id":"d","items":[tru]})"),
      written(chat) + " x",
      written(chat + "," + chat + ","),
      written(chat + R"(,{"id":"n","items":[],"x":)" + nested(1022) + "}"),
  };
  for (const std::string& text : refused) EXPECT_FALSE(readBothWays(text)) << text.substr(0, 200);
}

}  // namespace
}  // namespace quorix::backup
