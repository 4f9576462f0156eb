/*
 * Checks how message_conversion turns a ChatHistory into the message list sent to a chat
 * completions service. It covers which items the history window keeps, how the prompt and stored
 * memories form the system message, how images are read into data URLs or refused, and how tool
 * calls are paired with their answers. Each test sets the global config and the memories through
 * ConversionTest::use, and SetUp and TearDown reset both so cases do not leak into one another.
 * historyCarried and toApi are awaited with runUntil, while toOpenAI converts one item directly.
 */
#include "quorix_app/core/chat/message_conversion.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/data/store/stores.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "tessel/utils/paths.h"

namespace quorix::chat {
namespace {

using tessel::runUntil;
using tessel::store::List;
using tessel::store::Value;

class ConversionTest : public ::testing::Test {
 protected:
  // An empty prompt, no memories, a history length of 7 and gpt-4o are the baseline every test
  // starts from and ends with.
  void SetUp() override { use("", {}, 7, "gpt-4o"); }
  void TearDown() override { use("", {}, 7, "gpt-4o"); }

  static void use(std::string prompt, std::vector<std::string> memories, int64_t historyLen,
                  std::string model) {
    // The config is replaced globally through OpenAICfg::setTo, so every conversion below reads
    // these values.
    res::OpenAICfg::setTo(ChatConfig::defaults().copyWith({.prompt = std::move(prompt),
                                                           .url = "http://127.0.0.1:9",
                                                           .model = std::move(model),
                                                           .historyLen = historyLen}));
    // Memories go into the tool store, where historyCarried reads them for the system message.
    runUntil(store::Stores::tool().memories().put(std::move(memories)));
  }

  // A chat of `count` items alternating user and assistant, texts "0", "1", ...
  static ChatHistory alternating(int count) {
    ChatHistory chat = ChatHistory::empty();
    for (int i = 0; i < count; ++i) {
      chat.items.edit().push_back(
          ChatHistoryItem::single(i % 2 ? ChatRole::assist : ChatRole::user, std::to_string(i)));
    }
    return chat;
  }

  // Renders each message as role:content, writing non-string content as JSON, so a test can
  // compare a whole list at once.
  static std::vector<std::string> texts(const List& messages) {
    std::vector<std::string> out;
    for (const Value& message : messages) {
      const Value* content = message.find("content");
      out.push_back(message.find("role")->as<std::string>() + ":" +
                    (content->is<std::string>() ? content->as<std::string>()
                                                : tessel::json::write(*content)));
    }
    return out;
  }
};

TEST_F(ConversionTest, CarriesHistoryLenPlusOneItemsAfterThePromptAndMemories) {
  use("Be brief.", {"likes tea", "lives in Oslo"}, 7, "gpt-4o");
  ChatHistory chat = alternating(20);
  ChatItems& items = chat.items.edit();
  // A system item is inserted at index 15. With a history length of 7, the expected result holds
  // the last 8 user and assistant items, 12 to 19, and leaves the system item out.
  items.insert(items.begin() + 15, ChatHistoryItem::single(ChatRole::system, "error block"));

  // In the system message the prompt is followed directly by the memories, with no separator
  // between them, and the memories are joined by newlines.
  EXPECT_EQ(texts(runUntil(historyCarried(chat))),
            (std::vector<std::string>{"system:Be brief.likes tea\nlives in Oslo", "user:12",
                                      "assistant:13", "user:14", "assistant:15", "user:16",
                                      "assistant:17", "user:18", "assistant:19"}));
}

TEST_F(ConversionTest, MemoriesStayBehindWhenThePersonSaysSo) {
  use("Be brief.", {"likes tea"}, 7, "gpt-4o");
  // With sendMemories false the memories stay out; the store is set back to true before the check,
  // so a failing expectation does not leave it off for later tests.
  runUntil(store::Stores::tool().sendMemories().put(false));
  const std::vector<std::string> sent = texts(runUntil(historyCarried(alternating(1))));
  runUntil(store::Stores::tool().sendMemories().put(true));
  EXPECT_EQ(sent, (std::vector<std::string>{"system:Be brief.", "user:0"}));
}

TEST_F(ConversionTest, SettingsAndLengthsChooseTheWindow) {
  // Every case runs on the same four-item chat. Head-and-tail mode keeps only the first item after
  // the prompt. Ignoring the constraint keeps all four items and sends no system message even with
  // prompt P. A length of 0 keeps only the last item, since the length plus one is kept. A length
  // of -1 keeps nothing.
  const struct {
    const char* name;
    std::optional<ChatSettings> settings;
    int64_t historyLen;
    std::string prompt;
    std::vector<std::string> expected;
  } cases[] = {
      {"head and tail", ChatSettings{.headTailMode = true}, 7, "P", {"system:P", "user:0"}},
      {"no constraint",
       ChatSettings{.ignoreContextConstraint = true},
       1,
       "P",
       {"user:0", "assistant:1", "user:2", "assistant:3"}},
      {"length zero", std::nullopt, 0, "", {"assistant:3"}},
      {"negative length", std::nullopt, -1, "", {}},
  };
  for (const auto& c : cases) {
    use(c.prompt, {}, c.historyLen, "gpt-4o");
    ChatHistory chat = alternating(4);
    chat.settings = c.settings;
    EXPECT_EQ(texts(runUntil(historyCarried(chat))), c.expected) << c.name;
  }
}

TEST_F(ConversionTest, TheMemoriesAloneMakeTheSystemMessage) {
  // With an empty prompt, the memories alone, joined by newlines, form the system message.
  use("", {"a", "b"}, 7, "gpt-4o");
  EXPECT_EQ(texts(runUntil(historyCarried(alternating(1)))),
            (std::vector<std::string>{"system:a\nb", "user:0"}));
}

TEST_F(ConversionTest, UserTextIsPlainWhenCarriedOrForDeepSeek) {
  const ChatHistoryItem item = ChatHistoryItem::single(ChatRole::user, "hi");
  // toOpenAI keeps user text in the parts form for this model, while toApi sends it as plain text.
  EXPECT_EQ(tessel::json::write(toOpenAI(item)),
            R"({"role":"user","content":[{"type":"text","text":"hi"}]})");
  EXPECT_EQ(tessel::json::write(runUntil(toApi(item))), R"({"role":"user","content":"hi"})");
  // With a deepseek-chat model, toOpenAI sends plain text as well.
  use("", {}, 7, "deepseek-chat");
  EXPECT_EQ(tessel::json::write(toOpenAI(item)), R"({"role":"user","content":"hi"})");
}

TEST_F(ConversionTest, TheAppsImagesBecomeDataUrlsAndRemoteOnesPass) {
  const std::string shot = tessel::Paths::img() + "/shot.PNG";
  const std::string photo = tessel::Paths::file() + "/photo.webp";
  std::ofstream(shot, std::ios::binary) << "PNG!";
  std::ofstream(photo, std::ios::binary) << "ab";
  // Each case gives the URL expected for its source, with a remote https URL passed through
  // unchanged.
  const struct {
    std::string raw;
    std::string url;
  } cases[] = {
      {shot, "data:image/jpeg;base64,UE5HIQ=="},
      {"file://" + photo, "data:image/webp;base64,YWI="},
      {"https://files.example/x.png", "https://files.example/x.png"},
  };
  for (const auto& c : cases) {
    const ChatHistoryItem item =
        ChatHistoryItem::gen({ChatContent("", "look", ChatContentType::text),
                              ChatContent("", c.raw, ChatContentType::image)},
                             ChatRole::user);
    const Value sent = runUntil(toApi(item));
    const List& parts = sent.find("content")->as<List>();
    // When an image is present the content stays a list of parts, with the text first.
    ASSERT_EQ(parts.size(), 2u) << "an image keeps the parts form";
    EXPECT_EQ(parts[1].find("image_url")->find("url")->as<std::string>(), c.url) << c.raw;
    EXPECT_EQ(parts[1].find("image_url")->find("detail")->as<std::string>(), "auto");
  }
  std::filesystem::remove(shot);
  std::filesystem::remove(photo);
}

// The chat may be changed, or packed as the window leaves it, while its newest picture is
// read on a worker: the history is the chat's as it was when asked for.
TEST_F(ConversionTest, CarriesTheChatAsItWasWhileAPictureIsRead) {
  const std::string shot = tessel::Paths::img() + "/carried.png";
  std::ofstream(shot, std::ios::binary) << "PNG!";
  ChatHistory chat = alternating(2);
  chat.items.edit().push_back(
      ChatHistoryItem::gen({ChatContent("", shot, ChatContentType::image)}, ChatRole::user));
  // The idle callback runs on the main loop while historyCarried waits for the picture to be read,
  // and it clears the chat and releases its items; the result must still come from the chat as it
  // was when asked for.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& changed = *static_cast<ChatHistory*>(data);
        changed.items.edit().clear();
        changed.items.release();
        return G_SOURCE_REMOVE;
      },
      &chat);
  const List carried = runUntil(historyCarried(chat));
  EXPECT_TRUE(chat.items.empty()) << "the change was made while the picture was read";
  // Three messages: the two texts and the user item with the image.
  ASSERT_EQ(carried.size(), 3u);
  EXPECT_EQ(texts(carried)[0], "user:0");
  EXPECT_EQ(texts(carried)[1], "assistant:1");
  std::filesystem::remove(shot);
}

// A chat from a backup or an import must not send the person's other files to the service.
TEST_F(ConversionTest, ImagesThatAreNotTheAppsOwnFilesAreRefused) {
  tessel::testing::TempDir dir;
  std::ofstream(dir / "id_rsa") << "secret";
  for (const std::string& raw : {dir / "id_rsa", "file://" + (dir / "id_rsa"),
                                 tessel::Paths::img() + "/../../../" + (dir / "id_rsa"),
                                 tessel::Paths::img() + "/gone.png"}) {
    const ChatHistoryItem item =
        ChatHistoryItem::gen({ChatContent("", raw, ChatContentType::image)}, ChatRole::user);
    EXPECT_THROW(runUntil(toApi(item)), tessel::Error) << raw;
  }
}

TEST_F(ConversionTest, ToolExchangesAndOtherRoles) {
  // An assistant item with only tool calls is expected to get empty string content, and a tool
  // item without a call id an empty tool_call_id.
  ChatHistoryItem calls = ChatHistoryItem::gen({}, ChatRole::assist, std::nullopt,
                                               std::vector<ToolCall>{{"c1", {"httpReq", "{}"}}});
  EXPECT_EQ(tessel::json::write(toOpenAI(calls)),
            R"({"role":"assistant","content":"","tool_calls":[{"id":"c1","type":"function",)"
            R"("function":{"name":"httpReq","arguments":"{}"}}]})");
  EXPECT_EQ(tessel::json::write(toOpenAI(ChatHistoryItem::single(ChatRole::tool, "200 OK"))),
            R"({"role":"tool","content":"200 OK","tool_call_id":""})");
  const ChatHistoryItem audio =
      ChatHistoryItem::gen({ChatContent("", "/a.mp3", ChatContentType::audio)}, ChatRole::user);
  // Audio content cannot be converted, and the error is expected to name the type and the
  // conversion.
  try {
    toOpenAI(audio);
    FAIL();
  } catch (const tessel::Error& error) {
    EXPECT_STREQ(error.what(), "ChatContentType.audio.toOpenAI");
  }
}

TEST_F(ConversionTest, EveryToolCallIsAnsweredRightAfterItsMessage) {
  const std::string calls =
      R"({"role":"assistant","content":"","tool_calls":[{"id":"c1"},{"id":"c2"}]})";
  const auto answer = [](const std::string& id, const std::string& text) {
    return R"({"role":"tool","content":")" + text + R"(","tool_call_id":")" + id + R"("})";
  };
  // The text used to answer a call that has no stored answer.
  const std::string none(tools::emptyToolResult);
  const std::string user = R"({"role":"user","content":"hi"})";
  // Missing answers are added right after the call's existing answers. An answer whose call the
  // window cut off is dropped, and so is a second answer to the same call. An answer that comes
  // after another message is dropped, and both calls are answered with the empty result before
  // that message.
  const struct {
    const char* name;
    std::vector<std::string> messages, sent;
  } cases[] = {
      {"all answered",
       {calls, answer("c1", "a"), answer("c2", "b"), user},
       {calls, answer("c1", "a"), answer("c2", "b"), user}},
      {"one unanswered, stored by an earlier version",
       {calls, answer("c2", "b"), user},
       {calls, answer("c2", "b"), answer("c1", none), user}},
      {"calls last", {user, calls}, {user, calls, answer("c1", none), answer("c2", none)}},
      {"the window cut the calls off", {answer("c2", "b"), user}, {user}},
      {"answered twice",
       {calls, answer("c1", "a"), answer("c1", "a"), answer("c2", "b")},
       {calls, answer("c1", "a"), answer("c2", "b")}},
      {"an answer after another message",
       {calls, user, answer("c1", "a")},
       {calls, answer("c1", none), answer("c2", none), user}},
  };
  for (const auto& c : cases) {
    List messages;
    for (const std::string& message : c.messages) messages.push_back(tessel::json::parse(message));
    List expected;
    for (const std::string& message : c.sent) expected.push_back(tessel::json::parse(message));
    EXPECT_EQ(tessel::json::write(Value(answerEveryToolCall(std::move(messages)))),
              tessel::json::write(Value(std::move(expected))))
        << c.name;
  }

  // A chat that kept an unanswered call is carried with an answer for it.
  ChatHistory chat = alternating(2);
  // The stored chat ends on an assistant item with an unanswered call, so the carried list gains a
  // tool message with the empty result.
  chat.items.edit().push_back(ChatHistoryItem::gen(
      {}, ChatRole::assist, std::nullopt, std::vector<ToolCall>{{"c1", {"memory", "{}"}}}));
  const List carried = runUntil(historyCarried(chat));
  ASSERT_EQ(carried.size(), 4u);
  EXPECT_EQ(texts(carried).back(), "tool:" + none);
}

// Chat completions take no pictures in a tool message: they follow the round's answers in
// one user message that names the call; the tool messages keep their text.
TEST_F(ConversionTest, PicturesOfToolAnswersFollowTheRoundAsAUserMessage) {
  const std::string shot = tessel::Paths::img() + "/tool_shot.png";
  std::ofstream(shot, std::ios::binary) << "PNG!";
  // The text expected to be appended to a tool message once for each picture it had.
  const std::string note = "[An image was shown to the user.]";
  const std::string picture =
      R"({"type":"image_url","image_url":{"url":"data:image/png;base64,UE5HIQ==","detail":"auto"}})";
  const auto heading = [](const std::string& call) {
    return R"({"type":"text","text":"Pictures from the tool call )" + call + R"(:"})";
  };
  // Headings name the call id and, in parentheses, the tool name. A picture missing from disk
  // still leaves the note in the tool message but adds no user message.
  const struct {
    const char* name;
    std::vector<std::string> picturesOfC1, picturesOfC2;
    std::vector<std::string> sent;
  } cases[] = {
      {"none", {}, {}, {"tool:one", "tool:two", "assistant:done"}},
      {"one call's",
       {shot},
       {},
       {"tool:one\n" + note, "tool:two", "user:[" + heading("c1 (shot)") + "," + picture + "]",
        "assistant:done"}},
      {"both calls'",
       {shot},
       {shot, shot},
       {"tool:one\n" + note, "tool:two\n" + note + "\n" + note,
        "user:[" + heading("c1 (shot)") + "," + picture + "," + heading("c2 (page)") + "," +
            picture + "," + picture + "]",
        "assistant:done"}},
      {"one gone from disk",
       {tessel::Paths::img() + "/gone.png"},
       {},
       {"tool:one\n" + note, "tool:two", "assistant:done"}},
  };
  for (const auto& c : cases) {
    const auto answer = [](const std::string& call, const std::string& text,
                           const std::vector<std::string>& pictures) {
      std::vector<ChatContent> pieces{ChatContent("", text, ChatContentType::text)};
      for (const std::string& path : pictures)
        pieces.emplace_back("", path, ChatContentType::image);
      return ChatHistoryItem::gen(std::move(pieces), ChatRole::tool, call);
    };
    ChatHistory chat = ChatHistory::empty();
    chat.items.edit().push_back(ChatHistoryItem::gen(
        {}, ChatRole::assist, std::nullopt,
        std::vector<ToolCall>{{"c1", {"shot", "{}"}}, {"c2", {"page", "{}"}}}));
    chat.items.edit().push_back(answer("c1", "one", c.picturesOfC1));
    chat.items.edit().push_back(answer("c2", "two", c.picturesOfC2));
    chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "done"));
    // The first message is the assistant's tool calls, dropped before comparing.
    std::vector<std::string> sent = texts(runUntil(historyCarried(chat)));
    sent.erase(sent.begin());
    EXPECT_EQ(sent, c.sent) << c.name;
  }
  std::filesystem::remove(shot);
}

}  // namespace
}  // namespace quorix::chat
