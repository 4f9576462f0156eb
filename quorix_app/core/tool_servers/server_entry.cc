/*
 * Converts a tool server's settings to and from the stored value form, and keeps secret values
 * apart. toStored keeps only the names of environment variables and headers, and secretsOf writes
 * their values (and the HTTP client secret) as JSON. fromStored rebuilds an entry whose secret
 * values are empty, and applySecrets then fills in only the names that entry has; a value whose
 * name is not in the stored form is dropped. Tool choices are stored only when they differ from
 * "ask". commandLine builds a shell-quoted command for stdio servers, and needsConfirmation
 * compares it with the line the person agreed to.
 */
#include "quorix_app/core/tool_servers/server_entry.h"

#include <glib.h>

#include "tessel/json/json.h"

namespace quorix::tool_servers {
namespace {

using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

// Used in both directions; ask is listed but never written, since an absent tool already means
// ask.
constexpr std::pair<ToolChoice, std::string_view> choiceNames[] = {
    {ToolChoice::ask, "ask"}, {ToolChoice::alwaysAllow, "alwaysAllow"}, {ToolChoice::off, "off"}};

// A missing key, or a value that is not a string, gives an empty string.
std::string textAt(const Value& map, std::string_view key) {
  const Value* found = map.find(key);
  const std::string* text = found ? found->tryAs<std::string>() : nullptr;
  return text ? *text : std::string();
}

// Items that are not strings are skipped; ["a", 3, "b"] gives {"a", "b"}. A missing key or a
// non-list gives no items.
std::vector<std::string> textsAt(const Value& map, std::string_view key) {
  std::vector<std::string> texts;
  const Value* found = map.find(key);
  const List* list = found ? found->tryAs<List>() : nullptr;
  if (!list) return texts;
  for (const Value& each : *list) {
    if (const auto* text = each.tryAs<std::string>()) texts.push_back(*text);
  }
  return texts;
}

// Only the names: the values are secrets.
Value namesOf(const std::map<std::string, std::string>& values) {
  List names;
  for (const auto& [name, value] : values) names.emplace_back(name);
  return Value(std::move(names));
}

std::map<std::string, std::string> emptyValuesFor(const std::vector<std::string>& names) {
  std::map<std::string, std::string> values;
  // emplace keeps the first of duplicate names, so ["A", "A"] gives one entry.
  for (const std::string& name : names) values.emplace(name, "");
  return values;
}

Value mapOf(const std::map<std::string, std::string>& values) {
  Map map;
  for (const auto& [name, value] : values) map.emplace_back(name, value);
  return Value(std::move(map));
}

// Fills in the values `secrets` holds for the names `values` already has.
void fillFrom(const Value& secrets, std::string_view key,
              std::map<std::string, std::string>& values) {
  // A missing section, a missing name, or a value that is not a string leaves that value as it
  // was.
  const Value* found = secrets.find(key);
  if (!found) return;
  for (auto& [name, value] : values) {
    if (const Value* secret = found->find(name); secret && secret->is<std::string>()) {
      value = secret->as<std::string>();
    }
  }
}

}  // namespace

// A tool not in the map answers ask.
ToolChoice ServerEntry::choiceFor(const std::string& tool) const {
  const auto found = toolChoices.find(tool);
  return found == toolChoices.end() ? ToolChoice::ask : found->second;
}

// Any endpoint that is not stdio is read as HTTP. Because ask choices are left out, an entry with
// every tool on ask stores the same as one with no choices.
Value toStored(const ServerEntry& entry) {
  Map stored;
  if (const auto* stdio = std::get_if<mcp::StdioEndpoint>(&entry.endpoint)) {
    List args(stdio->args.begin(), stdio->args.end());
    stored = Map{{"type", "stdio"},
                 {"command", stdio->command},
                 {"args", std::move(args)},
                 {"env", namesOf(stdio->environment)},
                 {"cwd", stdio->workingFolder}};
  } else {
    const auto& http = std::get<mcp::HttpEndpoint>(entry.endpoint);
    stored = Map{{"type", "http"},
                 {"url", http.url},
                 {"headers", namesOf(http.headers)},
                 {"clientId", http.clientId}};
  }
  Map choices;
  for (const auto& [tool, choice] : entry.toolChoices) {
    if (choice == ToolChoice::ask) continue;
    for (const auto& [each, name] : choiceNames) {
      if (each == choice) choices.emplace_back(tool, name);
    }
  }
  // These fields follow the endpoint fields in both forms.
  stored.emplace_back("enabled", entry.enabled);
  stored.emplace_back("tools", std::move(choices));
  stored.emplace_back("confirmedCommand", entry.confirmedCommand);
  return Value(std::move(stored));
}

ServerEntry fromStored(std::string name, const Value& stored) {
  ServerEntry entry{.name = std::move(name)};
  // Any other type, missing or misspelled, is read as stdio.
  if (textAt(stored, "type") == "http") {
    entry.endpoint = mcp::HttpEndpoint{.url = textAt(stored, "url"),
                                       .headers = emptyValuesFor(textsAt(stored, "headers")),
                                       .clientId = textAt(stored, "clientId")};
  } else {
    entry.endpoint = mcp::StdioEndpoint{.command = textAt(stored, "command"),
                                        .args = textsAt(stored, "args"),
                                        .environment = emptyValuesFor(textsAt(stored, "env")),
                                        .workingFolder = textAt(stored, "cwd")};
  }
  const Value* enabled = stored.find("enabled");
  // Only a stored boolean false disables the server; a missing key or "enabled": "no" leaves it
  // on.
  entry.enabled = !enabled || !enabled->is<bool>() || enabled->as<bool>();
  if (const Value* tools = stored.find("tools"); tools && tools->is<Map>()) {
    for (const auto& [tool, choice] : tools->as<Map>()) {
      for (const auto& [each, choiceName] : choiceNames) {
        // A name that matches none of the table's entries sets nothing, so that tool asks.
        if (choice == Value(choiceName)) entry.toolChoices[tool] = each;
      }
    }
  }
  entry.confirmedCommand = textAt(stored, "confirmedCommand");
  return entry;
}

// Gives {"env": {...}} for a stdio server, and {"headers": {...}, "clientSecret": "..."} for an
// HTTP one.
std::string secretsOf(const ServerEntry& entry) {
  if (const auto* stdio = std::get_if<mcp::StdioEndpoint>(&entry.endpoint)) {
    return tessel::json::write(Value(Map{{"env", mapOf(stdio->environment)}}));
  }
  const auto& http = std::get<mcp::HttpEndpoint>(entry.endpoint);
  return tessel::json::write(
      Value(Map{{"headers", mapOf(http.headers)}, {"clientSecret", http.clientSecret}}));
}

// Text that does not parse leaves the entry unchanged. For HTTP, a missing clientSecret becomes an
// empty string.
void applySecrets(ServerEntry& entry, const std::string& secrets) {
  Value parsed;
  try {
    parsed = tessel::json::parse(secrets);
  } catch (const tessel::Error&) {
    return;
  }
  if (auto* stdio = std::get_if<mcp::StdioEndpoint>(&entry.endpoint)) {
    fillFrom(parsed, "env", stdio->environment);
    return;
  }
  auto& http = std::get<mcp::HttpEndpoint>(entry.endpoint);
  fillFrom(parsed, "headers", http.headers);
  http.clientSecret = textAt(parsed, "clientSecret");
}

// g_shell_quote wraps a part in single quotes. A plain part such as "--port" is kept bare, while
// "my file" becomes 'my file'. An empty part is never plain, so it shows as ''.
std::string commandLine(const ServerEntry& entry) {
  const auto* stdio = std::get_if<mcp::StdioEndpoint>(&entry.endpoint);
  if (!stdio) return {};
  std::string line;
  auto append = [&line](const std::string& part) {
    // The quoted form is built for every part and freed after use, even when the bare part is
    // used.
    gchar* quoted = g_shell_quote(part.c_str());
    // Plain words read better without quotes around them.
    const bool plain =
        !part.empty() && part.find_first_of(" \t\n'\"\\$`*?[]{}()<>|&;#~!") == std::string::npos;
    if (!line.empty()) line += ' ';
    line += plain ? part : quoted;
    g_free(quoted);
  };
  append(stdio->command);
  for (const std::string& arg : stdio->args) append(arg);
  return line;
}

// An HTTP server never needs confirmation. A stdio server needs it again after any edit that
// changes its command line, such as a new argument.
bool needsConfirmation(const ServerEntry& entry) {
  return std::holds_alternative<mcp::StdioEndpoint>(entry.endpoint) &&
         entry.confirmedCommand != commandLine(entry);
}

}  // namespace quorix::tool_servers
