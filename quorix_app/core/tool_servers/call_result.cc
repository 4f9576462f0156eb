/*
 * Turns a tool server's call result into chat pieces, in the order the server sent them. Text is
 * capped as it is. Pictures and sounds are written to the app's folders on a worker, under a short
 * random name. Links and embedded resources become capped readable text. The structured result is
 * added as JSON only when no text piece came. An error result is thrown as one text built from all
 * the text pieces, and a result with no pieces yields nullopt.
 */
#include "quorix_app/core/tool_servers/call_result.h"

#include <algorithm>

#include "quorix_app/core/tools/tool_guards.h"
#include "tessel/async/worker.h"
#include "tessel/json/json.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/short_id.h"
#include "tessel/utils/strings.h"

namespace quorix::tool_servers {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using mcp::Content;

// The file name ending for a picture or sound of type `mimeType`.
std::string suffixOf(const std::string& mimeType) {
  // Exact string matches only; "audio/x-wav" gives "wav", while "image/svg+xml" or an empty type
  // gives "bin".
  static const std::pair<std::string_view, std::string_view> known[] = {
      {"image/png", "png"},   {"image/jpeg", "jpeg"}, {"image/gif", "gif"},
      {"image/webp", "webp"}, {"audio/mpeg", "mp3"},  {"audio/wav", "wav"},
      {"audio/x-wav", "wav"}, {"audio/ogg", "ogg"},   {"audio/webm", "webm"},
      {"audio/flac", "flac"}, {"audio/mp4", "m4a"},   {"audio/aac", "aac"}};
  for (const auto& [type, suffix] : known) {
    if (mimeType == type) return std::string(suffix);
  }
  return "bin";
}

tessel::Task<ChatContent> keptAsFile(Content content, ChatContentType type) {
  const std::string& folder =
      type == ChatContentType::image ? tessel::Paths::img() : tessel::Paths::audio();
  // The file name is a new short id plus the suffix, such as "<id>.png".
  std::string path = tessel::joinPath(folder, tessel::shortId() + "." + suffixOf(content.mimeType));
  // The bytes are moved into the worker lambda rather than copied.
  co_await tessel::onWorker([path, bytes = std::move(content.data)] {
    tessel::writeFileBytes(path, bytes);
    return true;
  });
  co_return ChatContent("", std::move(path), type);
}

// A link reads "name: uri", or just the uri when the name is empty. An embedded resource reads its
// uri, then its text on the next line. With no text, it shows a byte summary such as "uri
// (image/png, 2048 bytes)", or "uri (2048 bytes)" without a type.
std::string readable(const Content& content) {
  if (content.kind == Content::Kind::resourceLink) {
    return content.name.empty() ? content.uri : content.name + ": " + content.uri;
  }
  // An embedded resource: its text, or what it is when it holds bytes.
  std::string text = content.uri;
  if (!content.text.empty()) return text + "\n" + content.text;
  if (!content.data.empty()) {
    text += " (" + (content.mimeType.empty() ? "" : content.mimeType + ", ") +
            std::to_string(content.data.size()) + " bytes)";
  }
  return text;
}

}  // namespace

tessel::Task<tools::ToolResult> resultPieces(mcp::CallResult result) {
  std::vector<ChatContent> pieces;
  // Taken by non-const reference so the text and the bytes can be moved out.
  for (Content& content : result.content) {
    switch (content.kind) {
      case Content::Kind::text:
        pieces.push_back(tools::textPiece(tools::capToolResult(std::move(content.text))));
        break;
      case Content::Kind::image:
        pieces.push_back(co_await keptAsFile(std::move(content), ChatContentType::image));
        break;
      case Content::Kind::audio:
        pieces.push_back(co_await keptAsFile(std::move(content), ChatContentType::audio));
        break;
      case Content::Kind::resourceLink:
      case Content::Kind::resource:
        pieces.push_back(tools::textPiece(tools::capToolResult(readable(content))));
        break;
    }
  }
  // Text made from links and resources counts too, so it also keeps the structured JSON out.
  const bool hasText = std::ranges::any_of(
      pieces, [](const ChatContent& piece) { return piece.type == ChatContentType::text; });
  if (!hasText && result.structured) {
    pieces.push_back(
        tools::textPiece(tools::capToolResult(tessel::json::write(*result.structured))));
  }
  // Only text pieces feed the message; the joined text is capped once more, since several capped
  // pieces can exceed the cap together.
  if (result.isError) {
    std::vector<std::string> texts;
    for (const ChatContent& piece : pieces) {
      if (piece.type == ChatContentType::text) texts.push_back(piece.raw);
    }
    // The model and the person still learn that it failed.
    if (texts.empty()) texts.emplace_back("The tool reported an error without saying why.");
    throw tessel::Error(tools::capToolResult(tessel::join(texts, "\n")));
  }
  // An empty content list with no structured result ends here.
  if (pieces.empty()) co_return std::nullopt;
  co_return pieces;
}

}  // namespace quorix::tool_servers
