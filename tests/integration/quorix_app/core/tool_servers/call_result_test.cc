/*
 * Checks how resultPieces turns a tool server's call result into chat content pieces. Text stays
 * text, images and audio are written to app files, and resource links and resources become short
 * descriptions. The structured value is used only when no content came. An error result instead
 * throws tessel::Error carrying the content's text joined by newlines, or a fixed sentence when
 * there is none.
 */
#include "quorix_app/core/tool_servers/call_result.h"

#include <gtest/gtest.h>

#include "quorix_app/data/model/chat/chat_content_file.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "tessel/utils/file_bytes.h"

namespace quorix::tool_servers {
namespace {

using chat::ChatContentType;
using mcp::Content;
using tessel::runUntil;

TEST(CallResult, TurnsEachKindIntoWhatTheChatShows) {
  const mcp::CallResult result{
      .content = {Content{.kind = Content::Kind::text, .text = "Found it."},
                  Content{.kind = Content::Kind::image, .mimeType = "image/png", .data = "PNG!"},
                  Content{.kind = Content::Kind::audio, .mimeType = "audio/wav", .data = "RIFF"},
                  Content{.kind = Content::Kind::resourceLink, .uri = "file:///a.txt", .name = "a"},
                  Content{.kind = Content::Kind::resource, .text = "hello", .uri = "mem://b"},
                  Content{.kind = Content::Kind::resource,
                          .mimeType = "application/zip",
                          .uri = "mem://c",
                          .data = "zip"}},
      .structured = tessel::json::parse(R"({"ignored":true})")};
  // Six content items give six pieces in order, and the structured JSON is not added because
  // content is present.
  const tools::ToolResult pieces = runUntil(resultPieces(result));
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 6u);
  EXPECT_EQ((*pieces)[0].raw, "Found it.");
  for (const auto& [index, type, bytes] :
       {std::tuple{1, ChatContentType::image, "PNG!"}, {2, ChatContentType::audio, "RIFF"}}) {
    const chat::ChatContent& file = (*pieces)[index];
    EXPECT_EQ(file.type, type);
    // Kept where the app keeps its own pictures and sounds, so the chat may show and delete it.
    ASSERT_TRUE(chat::appFileOf(file.raw)) << file.raw;
    // The stored file holds exactly the bytes of the data field.
    EXPECT_EQ(tessel::readFileBytes(file.raw), bytes);
  }
  // A resource link becomes its name, a colon and its uri.
  EXPECT_EQ((*pieces)[3].raw, "a: file:///a.txt");
  // A text resource becomes its uri, a newline, then its text.
  EXPECT_EQ((*pieces)[4].raw, "mem://b\nhello");
  // A binary resource is described, not stored: its uri, mime type and data length, here 3 bytes
  // for "zip".
  EXPECT_EQ((*pieces)[5].raw, "mem://c (application/zip, 3 bytes)");
}

TEST(CallResult, ShowsTheStructuredResultOnlyWhenNothingElseCame) {
  const mcp::CallResult result{.structured = tessel::json::parse(R"({"sum":42})")};
  const tools::ToolResult pieces = runUntil(resultPieces(result));
  ASSERT_TRUE(pieces);
  // The structured value is written back as compact JSON.
  EXPECT_EQ(pieces->at(0).raw, R"({"sum":42})");
  // A result with neither content nor a structured value yields nullopt.
  EXPECT_EQ(runUntil(resultPieces({})), std::nullopt);
}

TEST(CallResult, AnErrorResultFailsWithItsText) {
  const struct {
    const char* name;
    mcp::CallResult result;
    const char* error;
  } cases[] = {
      {"with text",
       {.content = {Content{.text = "No such file"}, Content{.text = "at /x"}}, .isError = true},
       "No such file\nat /x"},
      {"without", {.isError = true}, "The tool reported an error without saying why."},
  };
  // Each case must throw; reaching ADD_FAILURE means resultPieces returned instead.
  for (const auto& c : cases) {
    try {
      runUntil(resultPieces(c.result));
      ADD_FAILURE() << c.name;
    } catch (const tessel::Error& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace quorix::tool_servers
