/*
 * Tests the tool-server client's HTTP transport against in-process loopback servers:
 * protocol-revision and session headers, paging of tools/list, renewal of a lost session, one
 * sign-in shared by refused calls, withdrawal of a cancelled question, and the errors for servers
 * it cannot use. JsonServer is a scripted streamable endpoint. Its answer callback supplies each
 * result, and it records every method, version header and session header in arrival order so tests
 * can compare those logs afterwards. Tests change its session, token or refusal flag between calls
 * to stand for a restarted server, a revoked token or a server going away.
 */
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "quorix_app/core/mcp/mcp_client.h"
#include "support/loopback_server.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/async/timer.h"
#include "tessel/async/when_all.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"

namespace quorix::mcp {
namespace {

using tessel::store::Value;
using tessel::testing::LoopbackServer;

// Returns an empty string for a missing key or a non-string value, which the pager below reads as
// having no cursor.
std::string textAt(const Value& object, std::string_view key) {
  const Value* value = object.find(key);
  return value && value->is<std::string>() ? value->as<std::string>() : std::string();
}

// A server that answers every POST with JSON from `answer` (method, params -> result JSON),
// and notifications with 202, keeping the session of each request but the GETs. Each
// initialize opens session "session-N"; a request in any other session is answered 404. It
// offers no stream of its own.
struct JsonServer {
  // Receives the method and its params, a null Value when the request has none, and returns the
  // result object as JSON text, which is spliced unchanged into the response envelope.
  std::function<std::string(const std::string& method, const Value& params)> answer;
  std::vector<std::string> methods;
  std::vector<std::string> versionHeaders;
  std::vector<std::string> sessionHeaders;
  // The one session id accepted for requests other than initialize; tests overwrite it to make the
  // client's id unknown.
  std::string session;
  // Count of initialize requests served, which numbers the next session.
  int sessions = 0;
  // Refuses an initialize after the first, as a server that is going away.
  bool refusesNewSessions = false;
  // When set, a POST without it as its bearer token is refused for want of sign-in.
  std::string token;
  // Messages the server sends, on an event stream, before its answer to a method.
  std::map<std::string, std::vector<std::string>> sentBefore;
  LoopbackServer server;

  JsonServer() {
    server.handle("/mcp", [this](SoupServerMessage* message) {
      const std::string verb = soup_server_message_get_method(message);
      const std::string sentIn = LoopbackServer::requestHeader(message, "Mcp-Session-Id");
      // GETs are kept out of sessionHeaders so that a stream attempt by the client does not shift
      // the order tests compare. DELETE has no JSON body, so it is logged as a method here.
      if (verb != "GET") sessionHeaders.push_back(sentIn);
      if (verb == "DELETE") methods.push_back("DELETE");
      // Only POST is served. GET gets 405, which leaves the client without a server stream, and
      // DELETE also gets 405 after being recorded.
      if (verb != "POST") {
        LoopbackServer::reply(message, 405, "");
        return;
      }
      // The token check runs before parsing, so a refused request appears in neither methods nor
      // versionHeaders. The Bearer challenge marks the 401 as a refusal for want of sign-in.
      if (!token.empty() &&
          LoopbackServer::requestHeader(message, "Authorization") != "Bearer " + token) {
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     "WWW-Authenticate", "Bearer");
        LoopbackServer::reply(message, 401, "");
        return;
      }
      SoupMessageBody* body = soup_server_message_get_request_body(message);
      const Value request = tessel::json::parse(std::string_view(body->data, body->length));
      const std::string method = textAt(request, "method");
      methods.push_back(method);
      versionHeaders.push_back(LoopbackServer::requestHeader(message, "MCP-Protocol-Version"));
      // initialize is accepted under any session id or none. Every other request, notifications
      // included, must carry the current session or it gets 404, which is how a forgotten session
      // shows to the client.
      if (method != "initialize" && sentIn != session) {
        LoopbackServer::reply(message, 404, "no such session");
        return;
      }
      const Value* id = request.find("id");
      // A message without an id is a notification and gets 202 with no body.
      if (!id) {
        LoopbackServer::reply(message, 202, "");
        return;
      }
      const Value* params = request.find("params");
      if (method == "initialize") {
        // The first initialize always succeeds so the client can connect; only later ones are
        // refused.
        if (sessions > 0 && refusesNewSessions) {
          LoopbackServer::reply(message, 503, "going away");
          return;
        }
        // Pre-increment numbers sessions from 1: the first is session-1 and a renewal is
        // session-2.
        session = "session-" + std::to_string(++sessions);
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     "Mcp-Session-Id", session.c_str());
      }
      // The id is written back through json::write, so a string id such as "q-1" stays a string
      // and a number stays a number.
      const std::string answered = R"({"jsonrpc":"2.0","id":)" + tessel::json::write(*id) +
                                   R"(,"result":)" + answer(method, params ? *params : Value()) +
                                   "}";
      // When messages are queued for this method, the reply becomes an event stream: each queued
      // message as its own data event, then the answer last.
      if (const auto before = sentBefore.find(method); before != sentBefore.end()) {
        std::vector<std::string> events;
        for (const std::string& each : before->second) events.push_back("data: " + each + "\n\n");
        events.push_back("data: " + answered + "\n\n");
        tessel::testing::streamChunks(message, std::move(events), 100);
        return;
      }
      LoopbackServer::reply(message, 200, answered, "application/json");
    });
  }
};

std::string initializeResult(const std::string& version) {
  // Advertises tools with listChanged and names the server "pages", the name tests read back
  // through serverName().
  return R"({"protocolVersion":")" + version +
         R"(","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"pages"}})";
}

TEST(McpHttpTransport, ListsEveryPageOnceAndSpeaksAnOlderRevision) {
  JsonServer fake;
  fake.answer = [](const std::string& method, const Value& params) -> std::string {
    if (method == "initialize") return initializeResult("2025-03-26");
    const std::string cursor = textAt(params, "cursor");
    // A request with no cursor gets the first page. Every later request gets page "b" with the
    // same cursor "2", and methods shows the client stops after two tools/list requests instead of
    // looping.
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
  // initialize itself carries no version header; the older revision agreed in its result is the
  // one sent afterwards.
  EXPECT_EQ(fake.versionHeaders.back(), "2025-03-26");
  // The first request, initialize, goes out without a session id.
  EXPECT_EQ(fake.sessionHeaders.front(), "");
  EXPECT_EQ(fake.sessionHeaders.back(), "session-1");

  // Closing the client ends the session on the server.
  client.reset();
  // Destroying the client sends the DELETE without the test awaiting it, so the test polls until
  // the server has recorded it. The DELETE carries the session it ends.
  tessel::testing::waitUntil([&fake] { return fake.methods.back() == "DELETE"; });
  EXPECT_EQ(fake.sessionHeaders.back(), "session-1");
}

TEST(McpHttpTransport, RefusesARevisionItDoesNotKnow) {
  JsonServer fake;
  // A revision outside those the client knows makes connect throw, and the message quotes the
  // revision the server offered.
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
  // Every path answers 404 here, so connect fails with the status, the reason phrase and the body
  // joined into one message.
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
    // POST to /sse gets 405, and a GET gets an endpoint event naming a host other than this
    // server. The client refuses that address and connect fails.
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

// Serves initialize, a one-tool list, and a fixed "done" text result for any other method.
std::string toolsAnswer(const std::string& method, const Value&) {
  if (method == "initialize") return initializeResult("2025-11-25");
  if (method == "tools/list") return R"({"tools":[{"name":"a","inputSchema":{}}]})";
  return R"({"content":[{"type":"text","text":"done"}]})";
}

// Calls tool a with empty arguments, no progress callback, no cancellation and a 10 s limit,
// returning a task so several calls can run together under whenAll.
tessel::Task<CallResult> callA(Client* client) {
  co_return co_await client->callTool("a", Value(tessel::store::Map{}), {}, nullptr,
                                      std::chrono::seconds(10));
}

// A server that forgot the session (as after its restart) gets a new initialize without the
// old id, once for the calls that met the loss together, and then each call again in it.
TEST(McpHttpTransport, ADroppedSessionIsRenewedInPlaceAndTheCallsSentAgain) {
  JsonServer fake;
  fake.answer = toolsAnswer;
  std::vector<std::string> lost;
  ClientHooks hooks;
  hooks.lost = [&lost](std::string reason) { lost.push_back(std::move(reason)); };
  auto client =
      tessel::runUntil(Client::connect(HttpEndpoint{fake.server.url("/mcp"), {}, {}, {}}, hooks));
  // Changing the server's session makes the client's session-1 unknown, so its next requests get
  // 404. The logs are cleared to hold only what follows.
  fake.session = "forgotten";
  fake.methods.clear();
  fake.sessionHeaders.clear();

  std::vector<tessel::Task<CallResult>> calls;
  calls.push_back(callA(client.get()));
  calls.push_back(callA(client.get()));
  for (const CallResult& result : tessel::runUntil(tessel::whenAll(std::move(calls)))) {
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, "done");
  }
  // notifications/initialized follows the new initialize in session-2 too, which is why session-2
  // appears three times: once for it and once for each call sent again.
  EXPECT_EQ(fake.methods,
            (std::vector<std::string>{"tools/call", "tools/call", "initialize",
                                      "notifications/initialized", "tools/call", "tools/call"}));
  EXPECT_EQ(fake.sessionHeaders, (std::vector<std::string>{"session-1", "session-1", "",
                                                           "session-2", "session-2", "session-2"}));
  // Runs the loop a while longer so a late report would be caught; a renewed session is not
  // reported as lost.
  tessel::testing::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(lost.empty()) << lost.front();
}

// A server that will not open a new session ends the client with the reason, once.
TEST(McpHttpTransport, ADroppedSessionThatCannotBeRenewedEndsTheClient) {
  JsonServer fake;
  fake.answer = toolsAnswer;
  // With this flag the renewal's initialize gets 503. The call throws, and lost carries both the
  // ending and the 503 reason.
  fake.refusesNewSessions = true;
  std::vector<std::string> lost;
  ClientHooks hooks;
  hooks.lost = [&lost](std::string reason) { lost.push_back(std::move(reason)); };
  auto client =
      tessel::runUntil(Client::connect(HttpEndpoint{fake.server.url("/mcp"), {}, {}, {}}, hooks));
  fake.session = "forgotten";
  EXPECT_THROW(tessel::runUntil(callA(client.get())), tessel::Error);
  // lost may be reported after the call has already failed, hence the wait.
  tessel::testing::waitUntil([&lost] { return !lost.empty(); });
  EXPECT_EQ(lost, std::vector<std::string>{
                      "The tool server ended the session and refused a new one: The tool server "
                      "answered HTTP 503 Service Unavailable: going away"});
}

// The person approves in the browser a moment later; `asked` counts the pages opened.
tessel::Task<std::string> approveInBrowser(std::string authorizationUrl, int* asked) {
  // Counts each page opened and waits 100 ms. It then builds the callback from the state value
  // found in the URL, which runs from after "state=" to the next '&' or, when find returns npos,
  // to the end.
  ++*asked;
  co_await tessel::sleepFor(std::chrono::milliseconds(100));
  const size_t state = authorizationUrl.find("state=") + 6;
  co_return "quorix://oauth/callback?code=c&state=" +
      authorizationUrl.substr(state, authorizationUrl.find('&', state) - state);
}

// Calls refused for want of sign-in while one sign-in runs wait for it and use its token: the
// person sees one browser page.
TEST(McpHttpTransport, CallsRefusedTogetherShareOneSignIn) {
  JsonServer fake;
  fake.answer = toolsAnswer;
  const std::string origin = fake.server.url("");
  // The metadata names this same server for every endpoint and offers S256, so the whole sign-in
  // stays on the loopback server.
  fake.server.handle("/.well-known/oauth-authorization-server", [origin](SoupServerMessage* m) {
    LoopbackServer::reply(m, 200,
                          R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
                              R"(/authorize","token_endpoint":")" + origin +
                              R"(/token","registration_endpoint":")" + origin +
                              R"(/register","code_challenge_methods_supported":["S256"]})",
                          "application/json");
  });
  fake.server.handle("/register", [](SoupServerMessage* m) {
    LoopbackServer::reply(m, 201, R"({"client_id":"quorix-1"})", "application/json");
  });
  int tokens = 0;
  // Each token request issues a new token t-N and makes it the one the server requires, so tokens
  // counts completed sign-ins.
  fake.server.handle("/token", [&fake, &tokens](SoupServerMessage* m) {
    fake.token = "t-" + std::to_string(++tokens);
    LoopbackServer::reply(m, 200,
                          R"({"access_token":")" + fake.token + R"(","token_type":"Bearer"})",
                          "application/json");
  });
  int asked = 0;
  ClientHooks hooks;
  hooks.authorize = [&asked](std::string url) { return approveInBrowser(std::move(url), &asked); };
  auto client =
      tessel::runUntil(Client::connect(HttpEndpoint{fake.server.url("/mcp"), {}, {}, {}}, hooks));
  // With the token revoked, both calls get 401. The 100 ms approval keeps the first sign-in
  // running while the second refusal arrives.
  fake.token = "revoked";

  std::vector<tessel::Task<CallResult>> calls;
  calls.push_back(callA(client.get()));
  calls.push_back(callA(client.get()));
  for (const CallResult& result : tessel::runUntil(tessel::whenAll(std::move(calls)))) {
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, "done");
  }
  // Two refused calls led to one browser page and one token request.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(tokens, 1);
}

// Marks the person as asked while it lives.
struct Question {
  // Sets the flag on construction and clears it on destruction. Copying is deleted so that only
  // one object clears it.
  explicit Question(bool* asked) : asked_(asked) { *asked_ = true; }
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;
  ~Question() { *asked_ = false; }

 private:
  bool* asked_;
};

// Holds a Question across a 30 s wait, so asking stays true until the client destroys this
// coroutine, while everAsked records that the hook ran at all.
tessel::Task<ElicitationAnswer> askWithoutEnd(bool* asking, bool* everAsked) {
  const Question question(asking);
  *everAsked = true;
  co_await tessel::sleepFor(std::chrono::seconds(30));
  co_return ElicitationAnswer{.action = ElicitationAnswer::Action::decline};
}

// A server that gives up its own question takes the question away from the person, and gets
// no answer to it.
TEST(McpHttpTransport, AQuestionTheServerCancelsIsWithdrawnAndNotAnswered) {
  JsonServer fake;
  fake.answer = toolsAnswer;
  // Before answering tools/call, the server asks question q-1 and then cancels it, both in the
  // event stream ahead of the answer.
  fake.sentBefore["tools/call"] = {
      R"({"jsonrpc":"2.0","id":"q-1","method":"elicitation/create","params":{"message":"Name?",)"
      R"("requestedSchema":{"type":"object","properties":{"name":{"type":"string"}}}}})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"q-1"}})"};
  bool asking = false;
  bool everAsked = false;
  ClientHooks hooks;
  hooks.elicit = [&asking, &everAsked](ElicitationRequest) {
    return askWithoutEnd(&asking, &everAsked);
  };
  auto client =
      tessel::runUntil(Client::connect(HttpEndpoint{fake.server.url("/mcp"), {}, {}, {}}, hooks));
  fake.methods.clear();
  EXPECT_EQ(tessel::runUntil(callA(client.get())).content.at(0).text, "done");
  EXPECT_TRUE(everAsked);
  // The cancellation destroyed the hook's coroutine, and Question's destructor cleared asking.
  EXPECT_FALSE(asking) << "the question is still open";
  tessel::testing::runFor(std::chrono::milliseconds(50));
  // After a short wait the server has still seen only the tools/call, so no answer to q-1 was
  // posted.
  EXPECT_EQ(fake.methods, std::vector<std::string>{"tools/call"}) << "an answer was sent";
}

}  // namespace
}  // namespace quorix::mcp
