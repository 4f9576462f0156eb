#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "quorix_app/core/mcp/mcp_client.h"
#include "support/loopback_server.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"

namespace quorix::mcp {
namespace {

using tessel::store::Value;
using tessel::testing::LoopbackServer;

std::string textAt(const Value& object, std::string_view key) {
  const Value* value = object.find(key);
  return value && value->is<std::string>() ? value->as<std::string>() : std::string();
}

// A server that answers every POST with JSON from `answer` (method, params -> result JSON),
// and notifications with 202. It offers no stream of its own.
struct JsonServer {
  std::function<std::string(const std::string& method, const Value& params)> answer;
  std::vector<std::string> methods;
  std::vector<std::string> versionHeaders;
  std::vector<std::string> sessionHeaders;
  LoopbackServer server;

  JsonServer() {
    server.handle("/mcp", [this](SoupServerMessage* message) {
      const std::string verb = soup_server_message_get_method(message);
      sessionHeaders.push_back(LoopbackServer::requestHeader(message, "Mcp-Session-Id"));
      if (verb == "DELETE") methods.push_back("DELETE");
      if (verb != "POST") {
        LoopbackServer::reply(message, 405, "");
        return;
      }
      SoupMessageBody* body = soup_server_message_get_request_body(message);
      const Value request = tessel::json::parse(std::string_view(body->data, body->length));
      const std::string method = textAt(request, "method");
      methods.push_back(method);
      versionHeaders.push_back(LoopbackServer::requestHeader(message, "MCP-Protocol-Version"));
      const Value* id = request.find("id");
      if (!id) {
        LoopbackServer::reply(message, 202, "");
        return;
      }
      const Value* params = request.find("params");
      if (method == "initialize") {
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     "Mcp-Session-Id", "session-1");
      }
      LoopbackServer::reply(message, 200,
                            R"({"jsonrpc":"2.0","id":)" + tessel::json::write(*id) +
                                R"(,"result":)" + answer(method, params ? *params : Value()) + "}",
                            "application/json");
    });
  }
};

std::string initializeResult(const std::string& version) {
  return R"({"protocolVersion":")" + version +
         R"(","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"pages"}})";
}

TEST(McpHttpTransport, ListsEveryPageOnceAndSpeaksAnOlderRevision) {
  JsonServer fake;
  fake.answer = [](const std::string& method, const Value& params) -> std::string {
    if (method == "initialize") return initializeResult("2025-03-26");
    const std::string cursor = textAt(params, "cursor");
    if (cursor.empty()) return R"({"tools":[{"name":"a","inputSchema":{}}],"nextCursor":"2"})";
    // The second page hands back its own cursor again.
    return R"({"tools":[{"name":"b","inputSchema":{}}],"nextCursor":"2"})";
  };
  auto client =
      tessel::runUntil(Client::connect(HttpEndpoint{fake.server.url("/mcp"), {}, {}, {}}, {}));
  EXPECT_EQ(client->serverName(), "pages");
  ASSERT_EQ(client->tools().size(), 2u);
  EXPECT_EQ(client->tools()[1].name, "b");
  EXPECT_EQ(fake.methods, (std::vector<std::string>{"initialize", "notifications/initialized",
                                                    "tools/list", "tools/list"}));
  // The agreed revision and the session go with every request after initialize.
  EXPECT_EQ(fake.versionHeaders.front(), "");
  EXPECT_EQ(fake.versionHeaders.back(), "2025-03-26");
  EXPECT_EQ(fake.sessionHeaders.front(), "");
  EXPECT_EQ(fake.sessionHeaders.back(), "session-1");

  // Closing the client ends the session on the server.
  client.reset();
  tessel::testing::waitUntil([&fake] { return fake.methods.back() == "DELETE"; });
  EXPECT_EQ(fake.sessionHeaders.back(), "session-1");
}

TEST(McpHttpTransport, RefusesARevisionItDoesNotKnow) {
  JsonServer fake;
  fake.answer = [](const std::string&, const Value&) { return initializeResult("2024-01-01"); };
  try {
    tessel::runUntil(Client::connect(HttpEndpoint{fake.server.url("/mcp"), {}, {}, {}}, {}));
    ADD_FAILURE() << "connected";
  } catch (const tessel::Error& refused) {
    EXPECT_NE(refused.message().find("\"2024-01-01\""), std::string::npos) << refused.message();
  }
}

TEST(McpHttpTransport, AServerThatIsNoToolServerFailsPlainly) {
  LoopbackServer server;
  server.handle(
      "/", [](SoupServerMessage* message) { LoopbackServer::reply(message, 404, "nothing here"); });
  try {
    tessel::runUntil(Client::connect(HttpEndpoint{server.url("/mcp"), {}, {}, {}}, {}));
    ADD_FAILURE() << "connected";
  } catch (const tessel::Error& refused) {
    EXPECT_EQ(refused.message(), "The tool server answered HTTP 404 Not Found: nothing here");
  }
}

TEST(McpHttpTransport, OlderServerMayOnlyNameAMessageAddressOfItsOwn) {
  LoopbackServer server;
  server.handle("/sse", [](SoupServerMessage* message) {
    if (std::string(soup_server_message_get_method(message)) == "POST") {
      LoopbackServer::reply(message, 405, "");
      return;
    }
    LoopbackServer::reply(message, 200,
                          "event: endpoint\ndata: http://elsewhere.invalid/messages\n\n",
                          "text/event-stream");
  });
  try {
    tessel::runUntil(Client::connect(HttpEndpoint{server.url("/sse"), {}, {}, {}}, {}));
    ADD_FAILURE() << "connected";
  } catch (const tessel::Error& refused) {
    EXPECT_EQ(refused.message(),
              "The tool server named a message address on another server: "
              "http://elsewhere.invalid/messages");
  }
}

}  // namespace
}  // namespace quorix::mcp
