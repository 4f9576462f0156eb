/*
 * Checks ChatConfig's JSON form, copyWith and the helpers that compare configs. fromJson requires
 * prompt, url, key, model and historyLen with the right types and fills the rest with defaults and
 * a fresh id. toJson writes every field except genTitlePrompt, so a read-back config has none.
 */
#include "quorix_app/data/model/chat/chat_config.h"

#include <gtest/gtest.h>

#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

TEST(ChatConfigTest, JsonFillsOptionalKeysAndRequiresTheRest) {
  const ChatConfig read = ChatConfig::fromJson(tessel::json::parse(
      R"({"prompt":"","url":"https://h","key":"k","model":"m","historyLen":3})"));
  // A config read from JSON without an id gets a new one, not the default config's id.
  EXPECT_FALSE(read.id.empty());
  EXPECT_NE(read.id, ChatConfig::defaultId);
  EXPECT_EQ(read.name, "Untitled");
  EXPECT_EQ(read.imgModel, "dall-e-3");
  EXPECT_EQ(read.speechModel, "tts-1");
  EXPECT_EQ(read.transcribeModel, "whisper-1");
  EXPECT_EQ(read.url, "https://h");
  EXPECT_EQ(read.historyLen, 3);

  // A missing historyLen, a historyLen given as text and a numeric prompt each make the read
  // throw.
  for (const char* text : {R"({"prompt":"","url":"u","key":"k","model":"m"})",
                           R"({"prompt":"","url":"u","key":"k","model":"m","historyLen":"3"})",
                           R"({"prompt":1,"url":"u","key":"k","model":"m","historyLen":3})"}) {
    EXPECT_THROW(ChatConfig::fromJson(tessel::json::parse(text)), tessel::Error) << text;
  }
}

TEST(ChatConfigTest, TitlePromptHasNoJsonForm) {
  const ChatConfig config = ChatConfig::defaults().copyWith({.genTitlePrompt = "p"});
  EXPECT_EQ(tessel::json::write(config.toJson()),
            std::string(R"({"id":"defaultId","prompt":"","url":")") + ChatConfig::defaults().url +
                R"(","key":"","model":"gpt-4o","historyLen":7,"name":"","imgModel":"dall-e-3",)"
                R"("speechModel":"tts-1","transcribeModel":"whisper-1"})");
  EXPECT_EQ(ChatConfig::fromJson(config.toJson()).genTitlePrompt, std::nullopt);
}

TEST(ChatConfigTest, TheApiKindAndItsFieldsAreOptionalMembers) {
  const std::string old = R"({"prompt":"","url":"u","key":"k","model":"m","historyLen":3})";
  struct Case {
    std::string members;
    ApiKind kind;
    int64_t contextLength, thinkingBudget;
  };
  const Case cases[] = {
      {"", ApiKind::openAI, 0, 0},
      {R"(,"apiKind":"anthropic","thinkingBudget":2048)", ApiKind::anthropic, 0, 2048},
      {R"(,"apiKind":"ollama","contextLength":8192)", ApiKind::ollama, 8192, 0},
      {R"(,"apiKind":"a later kind")", ApiKind::openAI, 0, 0},
      {R"(,"apiKind":"ollama","contextLength":-5)", ApiKind::ollama, 0, 0},
  };
  for (const Case& c : cases) {
    // Drops the closing brace of old and appends the members, so each case is the old form plus
    // optional apiKind fields.
    const std::string text = old.substr(0, old.size() - 1) + c.members + "}";
    const ChatConfig read = ChatConfig::fromJson(tessel::json::parse(text));
    // An unknown apiKind reads as openAI and a negative contextLength as 0. Each read config
    // survives a toJson and fromJson round trip unchanged.
    EXPECT_EQ(read.apiKind, c.kind) << text;
    EXPECT_EQ(read.contextLength, c.contextLength) << text;
    EXPECT_EQ(read.thinkingBudget, c.thinkingBudget) << text;
    EXPECT_EQ(ChatConfig::fromJson(read.toJson()), read) << text;
  }
}

TEST(ChatConfigTest, CopyWithReplacesOnlyWhatIsGiven) {
  const ChatConfig withPrompt = ChatConfig::defaults().copyWith({.genTitlePrompt = "p"});
  EXPECT_EQ(withPrompt.copyWith({.model = "x"}).genTitlePrompt, "p");
  EXPECT_EQ(withPrompt.copyWith({.model = "x"}).model, "x");
  EXPECT_EQ(withPrompt.copyWith({.genTitlePrompt = "q"}).genTitlePrompt, "q");
}

TEST(ChatConfigTest, DisplayNameAndRelatedUpdates) {
  const ChatConfig& base = ChatConfig::defaults();
  // The default id takes the given name as its display name, while a config with another id and an
  // empty name shows an empty one.
  EXPECT_EQ(base.displayName("Default"), "Default");
  EXPECT_EQ(base.copyWith({.id = "other"}).displayName("Default"), "");
  EXPECT_FALSE(base.copyWith({.model = "other"}).shouldUpdateRelated(base));
  // A change of key or url means related configs need updating; a change of model alone does not.
  EXPECT_TRUE(base.copyWith({.key = "other"}).shouldUpdateRelated(base));
  EXPECT_TRUE(base.copyWith({.url = "other"}).shouldUpdateRelated(base));
}

}  // namespace
}  // namespace quorix::chat
