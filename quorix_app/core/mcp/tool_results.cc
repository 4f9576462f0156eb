/*
 * Turns tools/list and tools/call results, held as store Values, into Tool and CallResult records.
 * toolsOf and callResultOf walk the result's lists and read named fields through textAt. contentOf
 * maps one content item by its type string, and decodedBase64 turns payloads into bytes. A missing
 * or non-list tools or content field gives an empty list.
 */
#include "quorix_app/core/mcp/tool_results.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "quorix_app/core/mcp/json_fields.h"

namespace quorix::mcp {

using tessel::store::List;
using tessel::store::Value;

namespace {

std::string decodedBase64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string decoded(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return decoded;
}

std::optional<Content> contentOf(const Value& item) {
  using Kind = Content::Kind;
  static constexpr std::array<std::pair<std::string_view, Kind>, 5> kinds{{
      {"text", Kind::text},
      {"image", Kind::image},
      {"audio", Kind::audio},
      {"resource_link", Kind::resourceLink},
      {"resource", Kind::resource},
  }};
  const std::string type = textAt(item, "type");
  // Finds the kind by a linear search over five names; an unknown type such as "widget" returns
  // nullopt, and the caller skips that item.
  const auto* known = std::find_if(kinds.begin(), kinds.end(),
                                   [&type](const auto& kind) { return kind.first == type; });
  if (known == kinds.end()) return std::nullopt;
  Content content{.kind = known->second};
  // An embedded resource carries its fields one level down.
  const Value* resource = item.find("resource");
  // Only a resource item that has a "resource" object is read from that object; any other item,
  // including a resource without one, is read from itself.
  const Value& fields = content.kind == Kind::resource && resource ? *resource : item;
  content.text = textAt(fields, "text");
  content.mimeType = textAt(fields, "mimeType");
  content.uri = textAt(fields, "uri");
  content.name = textAt(fields, "name");
  // Embedded resources hold their bytes under "blob", while images and audio use "data". An empty
  // string leaves content.data as it was.
  const std::string data = textAt(fields, content.kind == Kind::resource ? "blob" : "data");
  if (!data.empty()) content.data = decodedBase64(data);
  return content;
}

}  // namespace

std::vector<Tool> toolsOf(const Value& listResult) {
  std::vector<Tool> tools;
  const Value* listed = listResult.find("tools");
  const auto* entries = listed ? listed->tryAs<List>() : nullptr;
  if (!entries) return tools;
  for (const Value& entry : *entries) {
    Tool tool{textAt(entry, "name"), textAt(entry, "title"), textAt(entry, "description"), {}};
    // An unnamed tool cannot be called, so it is left out.
    if (tool.name.empty()) continue;
    if (const Value* schema = entry.find("inputSchema")) tool.inputSchema = *schema;
    tools.push_back(std::move(tool));
  }
  return tools;
}

CallResult callResultOf(const Value& result) {
  CallResult decoded;
  // A content field that is not a list is ignored, which gives no content items.
  if (const Value* items = result.find("content"); items && items->is<List>()) {
    for (const Value& item : items->as<List>()) {
      if (auto content = contentOf(item)) decoded.content.push_back(std::move(*content));
    }
  }
  if (const Value* structured = result.find("structuredContent");
      structured && !structured->isNull()) {
    decoded.structured = *structured;
  }
  if (const Value* isError = result.find("isError")) {
    // Only a real boolean true sets the flag; the string "true" or the number 1 gives false.
    decoded.isError = isError->is<bool>() && isError->as<bool>();
  }
  return decoded;
}

}  // namespace quorix::mcp
