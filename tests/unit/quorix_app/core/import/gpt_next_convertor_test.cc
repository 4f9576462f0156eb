#include "quorix_app/core/import/gpt_next_convertor.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::import {
namespace {

using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatRole;
using tessel::store::DateTime;

// Local time is fixed at UTC+8 (no daylight saving) for the duration of a test.
class GPTNextConvertorTest : public ::testing::Test {
 protected:
  GPTNextConvertorTest() { tzset(); }
  ~GPTNextConvertorTest() override {
    zone_.reset();
    tzset();
  }

 private:
  std::optional<tessel::testing::ScopedEnv> zone_{std::in_place, "TZ", "CST-8"};
};

std::optional<int64_t> secondsOf(std::string_view text) {
  const auto time = GPTNextConvertor::parseDate(text);
  if (!time) return std::nullopt;
  return time->micros / 1'000'000;
}

TEST_F(GPTNextConvertorTest, ParseDateReadsLocalTimeAndCarriesOverflowingFields) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"2024/3/9 14:05:59", 1709964359},
      {"2024/13/9 14:05:59", 1736402759},  // month 13 is January of the next year
      {"2024/2/30 8:0:0", 1709251200},     // 2024 is a leap year: 30 Feb is 1 Mar
      {"2024/1/1 0:0:-1", 1704038399},
      {"2024/03/09 14:05:59 extra", 1709964359},
      {"2024-03-09 14:05:59", std::nullopt},
      {"2024/3/9 14:05", std::nullopt},
      {"2024/3/9  14:05:59", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(secondsOf(text), seconds) << text;
}

TEST_F(GPTNextConvertorTest, ParseDateFailsWithoutASpaceOrWithANonInteger) {
  for (const char* text : {"2024/3/9", "", "2024/x/9 14:05:59", "2024/3/9 14:05:5.5",
                           "2024/3/9 14:05:99999999999", "2147483647/1/1 0:0:0"}) {
    EXPECT_THROW(GPTNextConvertor::parseDate(text), tessel::Error) << text;
  }
}

TEST_F(GPTNextConvertorTest, DocumentImportsEachGoodEntryAndDropsTheFailingOnes) {
  const std::vector<ChatHistory> chats = GPTNextConvertor::fromDocument(R"({
    "access-control": {"token": "secret"},
    "chat-next-web-store": {"sessions": [
      {"topic": "Trip", "messages": [
        {"id": "m1", "role": "user", "content": "Where to?", "date": "2024/3/9 14:05:59"},
        {"role": "assistant", "content": "dropped: dashes", "date": "2024-03-09 14:05:59"},
        {"role": "assistant", "content": "Lisbon.", "date": "2024/3/9 14:06:01"},
        {"role": "system", "content": "", "date": "2024/3/9 14:06:02"}]},
      {"topic": "Function", "messages": [
        {"role": "user", "content": "hi", "date": "2024/3/9 14:05:59"},
        {"role": "function", "content": "x", "date": "2024/3/9 14:05:59"}]},
      {"topic": "No time", "messages": [{"role": "user", "content": "hi", "date": "2024/3/9"}]},
      {"topic": "Image", "messages": [{"role": "user", "date": "2024/3/9 14:05:59",
        "content": [{"type": "text", "text": "what is this"},
                    {"type": "image_url", "image_url": {"url": "data:image/png;base64,AA=="}}]}]},
      {"messages": []},
      42,
      {"topic": "Empty", "messages": []}]}})");

  ASSERT_EQ(chats.size(), 2u);
  const ChatHistory& trip = chats[0];
  EXPECT_EQ(trip.name, "Trip");
  EXPECT_FALSE(trip.settings);
  ASSERT_EQ(trip.items->size(), 3u);
  const std::tuple<ChatRole, const char*, int64_t> expected[] = {
      {ChatRole::user, "Where to?", 1709964359},
      {ChatRole::assist, "Lisbon.", 1709964361},
      {ChatRole::system, "", 1709964362}};
  std::set<std::string> ids{trip.id};
  for (size_t i = 0; i < trip.items->size(); ++i) {
    const auto& item = (*trip.items)[i];
    const auto& [role, text, seconds] = expected[i];
    EXPECT_EQ(item.role, role);
    ASSERT_EQ(item.content.size(), 1u);
    EXPECT_EQ(item.content[0].type, ChatContentType::text);
    EXPECT_EQ(item.content[0].raw, text);
    EXPECT_EQ(item.createdAt, (DateTime{seconds * 1'000'000}));
    EXPECT_FALSE(item.toolCalls);
    ids.insert(item.id);
    ids.insert(item.content[0].id);
  }
  EXPECT_EQ(ids.size(), 7u) << "every chat, message and piece gets a new id of its own";
  EXPECT_FALSE(ids.contains("m1"));
  EXPECT_EQ(chats[1].name, "Empty");
}

TEST_F(GPTNextConvertorTest, EntryFailuresNameTheirCause) {
  const auto failure = [](const char* entry) -> std::string {
    try {
      GPTNextConvertor::toChatHistory(tessel::json::parse(entry));
      return "converted";
    } catch (const tessel::Error& error) {
      return error.what();
    }
  };
  EXPECT_EQ(failure(R"({"topic": "t", "messages": [
      {"role": "function", "content": "x", "date": "2024/3/9 14:05:59"}]})"),
            "role: function");
  EXPECT_EQ(failure(R"({"topic": "t"})"), "Pattern matching error");
  EXPECT_EQ(failure(R"({"topic": 1, "messages": []})"), "Pattern matching error");
  EXPECT_EQ(failure(R"({"topic": "t", "messages": [{"role": "user", "content": null,
      "date": "2024/3/9 14:05:59"}]})"),
            "Pattern matching error");
}

TEST_F(GPTNextConvertorTest, DocumentOfTheWrongShapeFailsAsAWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"app-config": {}})", "Pattern matching error"},
      {R"({"chat-next-web-store": []})", "Pattern matching error"},
      {R"({"chat-next-web-store": {"sessions": {}}})", "Pattern matching error"},
      {R"([{"chat-next-web-store": {"sessions": []}}])", "Pattern matching error"},
      {R"({"chat-next-web-store": {"sessions": [)", "Invalid JSON: "},
      {"not json", "Invalid JSON: "},
      {"\xff\xfe{}", "Invalid JSON: "},
  };
  for (const auto& [text, message] : cases) {
    try {
      GPTNextConvertor::fromDocument(text);
      ADD_FAILURE() << text << " converted";
    } catch (const tessel::Error& error) {
      EXPECT_TRUE(std::string_view(error.what()).starts_with(message))
          << text << ": " << error.what();
    }
  }
}

TEST_F(GPTNextConvertorTest, DeeplyNestedDocumentsAreRefused) {
  const std::string deep = R"({"chat-next-web-store":{"sessions":[)" + std::string(5000, '[') +
                           std::string(5000, ']') + "]}}";
  EXPECT_THROW(GPTNextConvertor::fromDocument(deep), tessel::json::ParseError);
}

TEST_F(GPTNextConvertorTest, ConvertsOnAWorker) {
  const auto chats = tessel::runUntil(GPTNextConvertor::fromDocumentOnWorker(
      R"({"chat-next-web-store": {"sessions": [{"topic": "t", "messages": []}]}})"));
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].name, "t");
}

}  // namespace
}  // namespace quorix::import
