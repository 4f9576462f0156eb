/*
 * Checks parseServersJson, which reads the blocks of JSON that setup instructions commonly give
 * into ServerEntry values, and the localized message of the tessel::Error thrown for each kind of
 * wrong input. A block with a command becomes a StdioEndpoint and one with a url an HttpEndpoint.
 * Servers come back in the order of the text, not sorted by name: files, remote, old.
 */
#include "quorix_app/core/tool_servers/servers_json.h"

#include <gtest/gtest.h>

#include "quorix_app/l10n/l10n.h"
#include "tessel/error/error.h"

namespace quorix::tool_servers {
namespace {

using l10n::l10n;

TEST(ServersJson, ReadsTheBlocksServerInstructionsGive) {
  const std::vector<ServerEntry> servers = parseServersJson(R"({"mcpServers": {
      "files": {"command": "npx", "args": ["-y", "server-files", "/tmp/a b"],
                "env": {"TOKEN": "s3cret", "PORT": 8080, "DEBUG": true}, "cwd": "/srv"},
      "remote": {"type": "http", "url": "https://example.com/mcp",
                 "headers": {"Authorization": "Bearer x"}},
      "old": {"type": "sse", "url": "http://127.0.0.1:9/sse", "disabled": true}}})");
  ASSERT_EQ(servers.size(), 3u);

  EXPECT_EQ(servers[0].name, "files");
  EXPECT_TRUE(servers[0].enabled);
  const auto& stdio = std::get<mcp::StdioEndpoint>(servers[0].endpoint);
  EXPECT_EQ(stdio.command, "npx");
  EXPECT_EQ(stdio.args, (std::vector<std::string>{"-y", "server-files", "/tmp/a b"}));
  // Numbers and truth values in an environment mean their text.
  EXPECT_EQ(stdio.environment, (std::map<std::string, std::string>{
                                   {"DEBUG", "true"}, {"PORT", "8080"}, {"TOKEN", "s3cret"}}));
  EXPECT_EQ(stdio.workingFolder, "/srv");

  const auto& remote = std::get<mcp::HttpEndpoint>(servers[1].endpoint);
  EXPECT_EQ(remote.url, "https://example.com/mcp");
  EXPECT_EQ(remote.headers.at("Authorization"), "Bearer x");

  // A block of type sse gives an HttpEndpoint just as http does, and disabled true turns enabled
  // off.
  EXPECT_EQ(std::get<mcp::HttpEndpoint>(servers[2].endpoint).url, "http://127.0.0.1:9/sse");
  EXPECT_FALSE(servers[2].enabled);
}

TEST(ServersJson, TakesTheOtherCommonForms) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"servers for mcpServers", R"({"servers": {"one": {"command": "run-one"}}})"},
      {"without the outer braces", R"("mcpServers": {"one": {"command": "run-one"}})"},
      {"the servers map alone", R"({"one": {"command": "run-one"}})"},
      {"only a server copied", R"("one": {"command": "run-one"})"},
  };
  // All four wrappings must give the same single entry: the servers key in place of mcpServers,
  // the outer braces left off, the map alone, or one named server alone.
  for (const auto& c : cases) {
    const std::vector<ServerEntry> servers = parseServersJson(c.text);
    ASSERT_EQ(servers.size(), 1u) << c.name;
    EXPECT_EQ(servers[0].name, "one") << c.name;
    EXPECT_EQ(std::get<mcp::StdioEndpoint>(servers[0].endpoint).command, "run-one") << c.name;
  }
}

TEST(ServersJson, SaysWhatIsWrong) {
  const struct {
    const char* name;
    const char* text;
    std::string error;
  } cases[] = {
      {"no servers", R"({"mcpServers": {}})", l10n.serversJsonEmpty()},
      {"a lone server without its name", R"({"command": "npx", "args": []})",
       l10n.serversJsonEmpty()},
      {"not an object", R"([1, 2])", l10n.serversJsonEmpty()},
      {"neither command nor url", R"({"mcpServers": {"x": {"args": ["a"]}}})",
       l10n.serverNeedsCommandOrUrl("x")},
      {"a server that is no object", R"({"mcpServers": {"x": "npx"}})",
       l10n.serverNeedsCommandOrUrl("x")},
      {"args not a list", R"({"mcpServers": {"x": {"command": "a", "args": "b c"}}})",
       l10n.serverFieldWrong("args", "x")},
      {"env not an object", R"({"mcpServers": {"x": {"command": "a", "env": ["A=1"]}}})",
       l10n.serverFieldWrong("env", "x")},
      {"command not a text", R"({"mcpServers": {"x": {"command": ["a"]}}})",
       l10n.serverFieldWrong("command", "x")},
      {"an empty command", R"({"mcpServers": {"x": {"command": ""}}})",
       l10n.serverFieldWrong("command", "x")},
      {"an empty name", R"({"mcpServers": {"": {"command": "a"}}})", l10n.serverNameMissing()},
  };
  // A lone block without its name and a top-level array both read as holding no servers. A server
  // whose value is a plain string counts as lacking both command and url. An empty command counts
  // as a wrong field rather than a missing one.
  for (const auto& c : cases) {
    try {
      parseServersJson(c.text);
      // Reaching this line means parseServersJson returned, which is a failure for every case.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const tessel::Error& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

TEST(ServersJson, NamesTheJsonFaultOfBrokenText) {
  try {
    parseServersJson(R"({"mcpServers": {"x": {"command": "a",}})");
    FAIL() << "no error";
  } catch (const tessel::Error& error) {
    // Passing an empty detail gives the fixed start of the message, so the check holds whatever
    // the JSON parser says about the trailing comma. The length check then proves that some detail
    // follows that start.
    const std::string prefix = l10n.serversJsonInvalid("");
    EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
    EXPECT_GT(std::string(error.what()).size(), prefix.size());
  }
}

}  // namespace
}  // namespace quorix::tool_servers
