/*
 * Checks that callResultOf decodes a tool call's JSON result into typed Content entries, the
 * structured content and the error flag, and that toolsOf reads a tool listing. Entries with an
 * unknown type, or that are not objects, are dropped. Of the eight given, six come back in their
 * original order.
 */
#include "quorix_app/core/mcp/tool_results.h"

#include <gtest/gtest.h>

#include "tessel/json/json.h"

namespace quorix::mcp {
namespace {

using Kind = Content::Kind;

TEST(ToolResults, DecodesEachKindAndSkipsUnknownOnes) {
  const CallResult result = callResultOf(tessel::json::parse(R"({
    "content": [
      {"type": "text", "text": "hi"},
      {"type": "image", "data": "iVBORw==", "mimeType": "image/png"},
      {"type": "audio", "data": "AAE=", "mimeType": "audio/wav"},
      {"type": "resource_link", "uri": "file:///a.txt", "name": "a.txt", "mimeType": "text/plain"},
      {"type": "resource", "resource": {"uri": "demo://1", "text": "inside", "mimeType": "text/plain"}},
      {"type": "resource", "resource": {"uri": "demo://2", "blob": "AP8="}},
      {"type": "hologram", "text": "from the future"},
      "not an object"
    ],
    "structuredContent": {"t": 21},
    "isError": true
  })"));
  ASSERT_EQ(result.content.size(), 6u);
  EXPECT_EQ(result.content[0].text, "hi");
  EXPECT_EQ(result.content[1].kind, Kind::image);
  // Image, audio and blob data are compared as raw bytes, so the decoded form is what ends up in
  // data, not the base64 text.
  EXPECT_EQ(result.content[1].data, std::string("\x89PNG", 4));
  EXPECT_EQ(result.content[2].kind, Kind::audio);
  EXPECT_EQ(result.content[2].data, std::string("\0\1", 2));
  EXPECT_EQ(result.content[3].kind, Kind::resourceLink);
  EXPECT_EQ(result.content[3].uri, "file:///a.txt");
  EXPECT_EQ(result.content[3].name, "a.txt");
  // A resource entry takes its uri, text and mime type from the nested resource object. The one
  // with a blob instead of text, at index five, yields bytes in data.
  EXPECT_EQ(result.content[4].kind, Kind::resource);
  EXPECT_EQ(result.content[4].text, "inside");
  EXPECT_EQ(result.content[4].uri, "demo://1");
  EXPECT_EQ(result.content[5].data, std::string("\0\xff", 2));
  ASSERT_TRUE(result.structured.has_value());
  EXPECT_EQ(tessel::json::write(*result.structured), R"({"t":21})");
  EXPECT_TRUE(result.isError);
}

TEST(ToolResults, ListedToolsWithoutANameAreSkipped) {
  const auto tools = toolsOf(tessel::json::parse(R"({"tools": [
    {"name": "echo", "title": "Echo", "description": "Says it back", "inputSchema": {"type": "object"}},
    {"description": "nameless"}
  ]})"));
  // The nameless tool is dropped rather than kept with an empty name.
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].name, "echo");
  EXPECT_EQ(tools[0].title, "Echo");
  EXPECT_EQ(tessel::json::write(tools[0].inputSchema), R"({"type":"object"})");
}

}  // namespace
}  // namespace quorix::mcp
