/*
 * Tests the importer for a chat export that stores its chats under a store key as a list of
 * sessions, each with a topic and messages. fromDocument parses the whole text and converts each
 * session through toChatHistory, collecting the results in an ImportReport. The report keeps the
 * converted chats, the decoded pictures and one line for each dropped session or unreadable
 * picture. parseDate is also checked on its own, across the date forms of several locales, with
 * local time pinned. fromFileOnWorker reads a file and converts it, awaited here with runUntil.
 */
#include "quorix_app/core/import/gpt_next_convertor.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <set>

#include "quorix_app/core/import/wrong_export.h"
#include "quorix_app/l10n/l10n.h"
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
  // tzset makes the C library reread TZ, which zone_ has already set because members are built
  // before the constructor body runs.
  GPTNextConvertorTest() { tzset(); }
  // zone_ is reset before tzset so the library rereads TZ as it was outside the test.
  ~GPTNextConvertorTest() override {
    zone_.reset();
    tzset();
  }

 private:
  // Held in an optional only so the destructor can end it before calling tzset.
  std::optional<tessel::testing::ScopedEnv> zone_{std::in_place, "TZ", "CST-8"};
};

// Whole seconds of the parsed time, with the microseconds dropped, or nullopt when parsing fails.
std::optional<int64_t> secondsOf(std::string_view text) {
  const auto time = GPTNextConvertor::parseDate(text);
  if (!time) return std::nullopt;
  return time->micros / 1'000'000;
}

TEST_F(GPTNextConvertorTest, ParseDateReadsTheFormsOfEveryLocale) {
  constexpr int64_t nineMarch = 1709964359;  // 2024-03-09 14:05:59 at UTC+8
  // Out-of-range fields roll over instead of failing, and missing seconds count as zero. 12 AM is
  // hour zero, fourteen hours before 2 PM, and 12 p.m. is noon, two hours before 14:05. With a
  // 24-hour clock the first number is read as the day, unless the second number is above 12 and so
  // can only be the day. Text with no clock part, an oversized seconds field, an oversized year,
  // or an offset not written as hours and minutes gives nullopt.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"2024/3/9 14:05:59", nineMarch},
      {"2024/13/9 14:05:59", 1736402759},  // month 13 is January of the next year
      {"2024/2/30 8:0:0", 1709251200},     // 2024 is a leap year: 30 Feb is 1 Mar
      {"2024/1/1 0:0:-1", 1704038399},
      {"2024/03/09 14:05:59 extra", nineMarch},
      {"2024/3/9  14:05:59", nineMarch},
      {"2024/3/9 14:05", nineMarch - 59},
      {"3/9/2024, 2:05:59 PM", nineMarch},  // en-US
      {"3/9/2024, 12:05:59 AM", nineMarch - 14 * 3600},
      {"3/9/2024, 12:05:59 p.m.", nineMarch - 2 * 3600},
      {"09/03/2024, 14:05:59", nineMarch},             // en-GB, fr: the day first
      {"3/13/2024, 14:05:59", nineMarch + 4 * 86400},  // a 13th month cannot be
      {"9.3.2024, 14:05:59", nineMarch},               // de, ru
      {"09-03-2024 14:05:59", nineMarch},              // nl
      {"2024-03-09 14:05:59", nineMarch},
      {"2024-03-09T06:05:59Z", nineMarch},
      {"2024-03-09T06:05:59.250Z", nineMarch},  // milliseconds below
      {"2024-03-09T01:05:59-05:00", nineMarch},
      {"2024/3/9", std::nullopt},
      {"", std::nullopt},
      {"2024/x/9 14:05:59", std::nullopt},
      {"2024/3/9 14:05:99999999999", std::nullopt},
      {"2147483647/1/1 0:0:0", std::nullopt},
      {"yesterday at noon", std::nullopt},
      {"2024-03-09T06:05:59+0", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(secondsOf(text), seconds) << text;
  // The fractional .250 survives as 250000 microseconds, even though secondsOf drops it.
  EXPECT_EQ(GPTNextConvertor::parseDate("2024-03-09T06:05:59.250Z")->micros % 1'000'000, 250'000);
}

TEST_F(GPTNextConvertorTest, DocumentImportsEveryReadableEntryAndNamesTheDroppedOnes) {
  // A session is dropped with a line when it fails to convert. The function-role session is named
  // by its topic. The topicless entry and the bare number are named by one-based position, #3 and
  // #4. A session with no messages still converts, and a message with an unreadable date is kept.
  const ImportReport report = GPTNextConvertor::fromDocument(R"({
    "access-control": {"token": "secret"},
    "chat-next-web-store": {"sessions": [
      {"topic": "Trip", "messages": [
        {"id": "m1", "role": "user", "content": "Where to?", "date": "2024/3/9 14:05:59"},
        {"role": "assistant", "content": "Lisbon.", "date": "3/9/2024, 2:06:01 PM"},
        {"role": "assistant", "content": "unreadable date", "date": "gestern"},
        {"role": "system", "content": "", "date": "2024/3/9 14:06:02"}]},
      {"topic": "Function", "messages": [
        {"role": "user", "content": "hi", "date": "2024/3/9 14:05:59"},
        {"role": "function", "content": "x", "date": "2024/3/9 14:05:59"}]},
      {"messages": []},
      42,
      {"topic": "Empty", "messages": []}]}})",
                                                             "/img");

  // The two chats are Trip and Empty, and all four messages are Trip's, including the system
  // message with empty text.
  ASSERT_EQ(report.chats.size(), 2u);
  EXPECT_EQ(report.messageCount(), 4u);
  EXPECT_EQ(report.skipped,
            (std::vector<std::string>{"Function: role: function", "#3: Pattern matching error",
                                      "#4: Pattern matching error"}));
  const ChatHistory& trip = report.chats[0];
  EXPECT_EQ(trip.name, "Trip");
  EXPECT_FALSE(trip.settings);
  ASSERT_EQ(trip.items->size(), 4u);
  const std::tuple<ChatRole, const char*, int64_t> expected[] = {
      {ChatRole::user, "Where to?", 1709964359},
      {ChatRole::assist, "Lisbon.", 1709964361},
      {ChatRole::assist, "unreadable date", 1709964361},  // the time before it
      {ChatRole::system, "", 1709964362}};
  // The set starts with the chat id and gains each message id and piece id. Nine distinct values
  // means one chat, four messages and four pieces, none sharing an id, and the source id m1 is not
  // reused.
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
  EXPECT_EQ(ids.size(), 9u) << "every chat, message and piece gets a new id of its own";
  EXPECT_FALSE(ids.contains("m1"));
  EXPECT_EQ(report.chats[1].name, "Empty");
}

TEST_F(GPTNextConvertorTest, UnreadableFirstDatesTakeTheChatsLastUpdate) {
  // With no earlier message to borrow from, the first unreadable date takes lastUpdate, read as
  // milliseconds: 1709964359000 ms becomes 1709964359000000 microseconds.
  const ImportReport report = GPTNextConvertor::fromDocument(R"({"chat-next-web-store":
    {"sessions": [{"topic": "t", "lastUpdate": 1709964359000, "messages": [
      {"role": "user", "content": "a", "date": "?"}]}]}})",
                                                             "/img");
  ASSERT_EQ(report.chats.at(0).items->size(), 1u);
  EXPECT_EQ(report.chats[0].items->front().createdAt, (DateTime{1709964359000000}));
}

TEST_F(GPTNextConvertorTest, ContentPartsGiveTheTextAndEachReadablePicture) {
  // "iVBORw0KGgo=" is the start of a PNG.
  const ImportReport report = GPTNextConvertor::fromDocument(R"({"chat-next-web-store":
    {"sessions": [{"topic": "Pictures", "messages": [{"role": "user", "date": "2024/3/9 14:05:59",
      "content": [{"type": "text", "text": "what is this"},
                  {"type": "image_url", "image_url": {"url": "data:image/png;base64,iVBORw0KGgo="}},
                  {"type": "text", "text": "and this?"},
                  {"type": "image_url", "image_url": {"url": "https://example.com/a.png"}},
                  {"type": "image_url", "image_url": {"url": "data:image/png;base64,@@@@"}},
                  {"type": "image_url", "image_url": {"url": "data:image/../x;base64,AAAA"}}]}]},
      {"topic": "Broken later", "messages": [
        {"role": "user", "date": "2024/3/9 14:05:59", "content": [{"type": "image_url",
          "image_url": {"url": "data:image/jpeg;base64,/9j/"}}]},
        {"role": "critic", "date": "2024/3/9 14:05:59", "content": "x"}]}]}})",
                                                             "/data/img");
  // Only the first session survives, and its message holds the text piece, then the image piece.
  ASSERT_EQ(report.chats.size(), 1u);
  const auto& pieces = report.chats[0].items->at(0).content;
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].raw, "what is this\nand this?");
  EXPECT_EQ(pieces[1].type, ChatContentType::image);
  EXPECT_TRUE(pieces[1].raw.starts_with("/data/img/") && pieces[1].raw.ends_with(".png"))
      << pieces[1].raw;
  ASSERT_EQ(report.images.size(), 1u) << "a chat that fails keeps none of its pictures";
  EXPECT_EQ(report.images[0].path, pieces[1].raw);
  // The stored bytes are the decoded base64 part of the data URL, kept apart from the chat under
  // the same path.
  EXPECT_EQ(report.images[0].bytes, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(report.skipped,
            (std::vector<std::string>{"Pictures: a picture that is not a readable data URL",
                                      "Pictures: a picture that is not a readable data URL",
                                      "Pictures: a picture that is not a readable data URL",
                                      "Broken later: role: critic"}));
}

TEST_F(GPTNextConvertorTest, EntryFailuresNameTheirCause) {
  // Returns the thrown message, or converted when nothing was thrown; this message is what a
  // dropped session's line shows after its label.
  const auto failure = [](const char* entry) -> std::string {
    try {
      ImportReport report;
      GPTNextConvertor::toChatHistory(tessel::json::parse(entry), "/img", report);
      return "converted";
    } catch (const tessel::Error& error) {
      return error.what();
    }
  };
  EXPECT_EQ(failure(R"({"topic": "t", "messages": [
      {"role": "function", "content": "x", "date": "2024/3/9 14:05:59"}]})"),
            "role: function");
  // A missing messages list, a non-string topic and null content all give the same generic pattern
  // error; only a disallowed role is named.
  EXPECT_EQ(failure(R"({"topic": "t"})"), "Pattern matching error");
  EXPECT_EQ(failure(R"({"topic": 1, "messages": []})"), "Pattern matching error");
  EXPECT_EQ(failure(R"({"topic": "t", "messages": [{"role": "user", "content": null,
      "date": "2024/3/9 14:05:59"}]})"),
            "Pattern matching error");
}

TEST_F(GPTNextConvertorTest, DocumentOfTheWrongShapeFailsAsAWhole) {
  // The whole document fails, rather than being skipped session by session, when the store key is
  // missing or of the wrong type, when sessions is not a list, or when everything sits inside a
  // top-level array. Text that is cut short, not JSON, or starts with stray bytes fails as invalid
  // JSON.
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
      GPTNextConvertor::fromDocument(text, "/img");
      ADD_FAILURE() << text << " converted";
    } catch (const tessel::Error& error) {
      EXPECT_TRUE(std::string_view(error.what()).starts_with(message))
          << text << ": " << error.what();
      // The person reads which export was expected, not what the reader found.
      EXPECT_EQ(tessel::errorMessageOf(std::current_exception()), l10n::l10n.notNextWebExport())
          << text;
    }
  }
}

TEST_F(GPTNextConvertorTest, DeeplyNestedDocumentsAreRefused) {
  // Nesting 5000 arrays inside the sessions list fails the whole document with WrongExportError
  // instead of being skipped as one bad session.
  const std::string deep = R"({"chat-next-web-store":{"sessions":[)" + std::string(5000, '[') +
                           std::string(5000, ']') + "]}}";
  EXPECT_THROW(GPTNextConvertor::fromDocument(deep, "/img"), WrongExportError);
}

TEST_F(GPTNextConvertorTest, ConvertsAFileOnAWorkerAndNamesAFileThatCannotBeRead) {
  const tessel::testing::TempDir dir;
  const std::string path = (dir.path() / "next.json").string();
  std::ofstream(path)
      << R"({"chat-next-web-store": {"sessions": [{"topic": "t", "messages": []}]}})";
  const ImportReport chats = tessel::runUntil(GPTNextConvertor::fromFileOnWorker(path, "/img"));
  ASSERT_EQ(chats.chats.size(), 1u);
  EXPECT_EQ(chats.chats[0].name, "t");
  // A path that cannot be read makes the awaited task throw instead of returning an empty report.
  EXPECT_THROW(tessel::runUntil(GPTNextConvertor::fromFileOnWorker(path + ".gone", "/img")),
               tessel::Error);
}

}  // namespace
}  // namespace quorix::import
