/*
 * Reads a pasted block of server settings into ServerEntry values. parseBlock accepts the JSON as
 * typed or wrapped in braces, serversIn picks the map of servers by name, and ServerReader turns
 * each server's object into a stdio or HTTP endpoint, checking each field's type. The first
 * problem throws an Error, so a partly wrong block yields no entries.
 */
#include "quorix_app/core/tool_servers/servers_json.h"

#include "quorix_app/l10n/l10n.h"
#include "tessel/json/json.h"

namespace quorix::tool_servers {
namespace {

using l10n::l10n;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

Value parseBlock(std::string_view text) {
  try {
    return tessel::json::parse(text);
  } catch (const tessel::Error& wholeFailed) {
    // People often copy the part inside the outer braces.
    try {
      // E.g. "a": {"url": "x"} fails alone but parses once wrapped; when both fail, the message of
      // the first attempt is reported.
      return tessel::json::parse("{" + std::string(text) + "}");
    } catch (const tessel::Error&) {
      throw tessel::Error(l10n.serversJsonInvalid(wholeFailed.what()));
    }
  }
}

// The map of servers by name inside the block.
const Map& serversIn(const Value& block) {
  const Map* outer = block.tryAs<Map>();
  if (!outer) throw tessel::Error(l10n.serversJsonEmpty());
  // The first key present decides; an empty or non-map value there fails rather than falling back.
  for (const char* key : {"mcpServers", "servers"}) {
    if (const Value* servers = block.find(key)) {
      const Map* map = servers->tryAs<Map>();
      if (!map || map->empty()) throw tessel::Error(l10n.serversJsonEmpty());
      return *map;
    }
  }
  // A lone server's fields, without its name, name no server.
  if (outer->empty() || block.find("command") || block.find("url")) {
    throw tessel::Error(l10n.serversJsonEmpty());
  }
  return *outer;
}

class ServerReader {
 public:
  ServerReader(const std::string& name, const Value& server) : name_(name), server_(server) {
    if (!server.is<Map>()) throw tessel::Error(l10n.serverNeedsCommandOrUrl(name));
  }

  ServerEntry read() const {
    ServerEntry entry{.name = name_};
    const Value* disabled = server_.find("disabled");
    // Only a literal true switches the server off; a missing field, false or the string "true"
    // leave it enabled.
    entry.enabled = !(disabled && disabled->is<bool>() && disabled->as<bool>());
    const std::string type = text("type");
    // A url wins over a command; a command with type "http" or "sse" and no url is refused.
    if (server_.find("url")) {
      entry.endpoint = mcp::HttpEndpoint{.url = text("url"), .headers = texts("headers")};
    } else if (server_.find("command") && type != "http" && type != "sse") {
      const std::string command = text("command");
      // Reached for a null or "" command, which text() reads as empty.
      if (command.empty()) throw wrong("command");
      entry.endpoint = mcp::StdioEndpoint{.command = command,
                                          .args = list("args"),
                                          .environment = texts("env"),
                                          .workingFolder = text("cwd")};
    } else {
      throw tessel::Error(l10n.serverNeedsCommandOrUrl(name_));
    }
    return entry;
  }

 private:
  tessel::Error wrong(const std::string& field) const {
    return tessel::Error(l10n.serverFieldWrong(field, name_));
  }

  std::string text(std::string_view key) const {
    const Value* found = server_.find(key);
    // Missing and null both read as empty text; any other non-string, such as 5, makes the field
    // wrong.
    if (!found || found->isNull()) return {};
    if (!found->is<std::string>()) throw wrong(std::string(key));
    return found->as<std::string>();
  }

  // Numbers and truth values in an environment are meant as their text.
  static std::optional<std::string> textForm(const Value& value) {
    if (const auto* text = value.tryAs<std::string>()) return *text;
    if (value.is<Map>() || value.is<List>() || value.isNull()) return std::nullopt;
    // E.g. 8080 becomes "8080" and true becomes "true".
    return tessel::json::write(value);
  }

  std::vector<std::string> list(std::string_view key) const {
    std::vector<std::string> items;
    const Value* found = server_.find(key);
    if (!found || found->isNull()) return items;
    const List* values = found->tryAs<List>();
    if (!values) throw wrong(std::string(key));
    for (const Value& value : *values) {
      std::optional<std::string> item = textForm(value);
      if (!item) throw wrong(std::string(key));
      items.push_back(std::move(*item));
    }
    return items;
  }

  std::map<std::string, std::string> texts(std::string_view key) const {
    std::map<std::string, std::string> pairs;
    const Value* found = server_.find(key);
    if (!found || found->isNull()) return pairs;
    const Map* values = found->tryAs<Map>();
    if (!values) throw wrong(std::string(key));
    for (const auto& [name, value] : *values) {
      std::optional<std::string> item = textForm(value);
      if (!item) throw wrong(std::string(key));
      pairs[name] = std::move(*item);
    }
    return pairs;
  }

  // Held by reference: the reader must not outlive the name and value it was built from.
  const std::string& name_;
  const Value& server_;
};

}  // namespace

std::vector<ServerEntry> parseServersJson(std::string_view text) {
  const Value block = parseBlock(text);
  std::vector<ServerEntry> entries;
  for (const auto& [name, server] : serversIn(block)) {
    if (name.empty()) throw tessel::Error(l10n.serverNameMissing());
    entries.push_back(ServerReader(name, server).read());
  }
  return entries;
}

}  // namespace quorix::tool_servers
