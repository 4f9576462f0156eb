/*
 * Exercises the HTTP request tool against a loopback server whose routes echo the request, chain
 * redirects or return fixed bodies. SetUp registers every route before each test. run() parses
 * JSON arguments, awaits the tool and returns the raw text of its first result part, while
 * collecting the tool's log lines in `log`. The tool's base address is the server's /account route
 * and its token supplier returns "tok", so the echo shows which requests carry that token.
 * askAgain stands for the person's answer when the tool asks permission, and tests set it before
 * runs that need it.
 */
#include "quorix_app/core/tools/tf_http_req.h"

#include <gtest/gtest.h>

#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/l10n/l10n.h"
#include "support/loopback_server.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::tools {
namespace {

using tessel::runUntil;
using tessel::store::Value;
using tessel::testing::LoopbackServer;

// Answers every request with what it saw: method, body and Authorization.
void echo(SoupServerMessage* message) {
  // Flattening joins the received body chunks into one GBytes so it can be read as a single span;
  // the reference is dropped once the text has been copied out.
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The reply reads "METHOD body|Authorization": a POST of {"a":1} without the header gives `POST
  // {"a":1}|`, so nothing after the bar means no Authorization was sent.
  const std::string text = std::string(soup_server_message_get_method(message)) + " " +
                           std::string(data, size) + "|" +
                           LoopbackServer::requestHeader(message, "Authorization");
  g_bytes_unref(bytes);
  LoopbackServer::reply(message, 200, text, "application/json");
}

class TfHttpReqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.handle("/echo", &echo);
    server.handle("/account", &echo);
    // Builds the chain /hop0 → /hop1 → … → /hop6, so /hop0 needs six redirects to reach the echo
    // and /hop1 needs five.
    for (int i = 0; i < 6; ++i) {
      server.handle("/hop" + std::to_string(i), [i](SoupServerMessage* message) {
        soup_server_message_set_redirect(message, 302, ("/hop" + std::to_string(i + 1)).c_str());
      });
    }
    server.handle("/hop6", &echo);
    server.handle("/missing", [](SoupServerMessage* message) {
      LoopbackServer::reply(message, 404, "<html>gone</html>", "text/html");
    });
    server.handle("/png", [](SoupServerMessage* message) {
      LoopbackServer::reply(message, 200, std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    // 5000 ASCII letters and then one two-byte character, giving 5001 characters but 5002 bytes.
    server.handle("/long", [](SoupServerMessage* message) {
      LoopbackServer::reply(message, 200, std::string(5000, 'a') + "é");
    });
    server.handle("/latin1", [](SoupServerMessage* message) {
      LoopbackServer::reply(message, 200, "caf\xe9");
    });
  }

  std::string run(const std::string& json) {
    const ToolResult result = runUntil(
        tool.run(tessel::json::parse(json),
                 {.log = [this](std::string line) { log.push_back(line); }, .askAgain = askAgain}));
    // A failed run surfaces from this call as tessel::Error, which tests check with EXPECT_THROW.
    return result.value().at(0).raw;
  }
  // The arguments with "url" pointing at `path` of the server.
  std::string withUrl(const std::string& path, const std::string& more = "") {
    // The result looks like {"url":"<server>/echo","method":"post"}; `more` must start with a
    // comma because it is spliced in before the closing brace.
    return R"({"url":")" + server.url(path) + "\"" + more + "}";
  }

  LoopbackServer server;
  // Only URLs below this /account address count as the account service, which is what the token
  // tests rely on.
  TfHttpReq tool{{.baseUrl = server.url("/account"), .token = [] { return std::string("tok"); }}};
  std::vector<std::string> log;
  // The person's answer to a question the run asks on its way.
  std::function<tessel::Task<bool>(PermissionRequest)> askAgain;
};

TEST_F(TfHttpReqTest, SendsTheRequestAndLogsEachStep) {
  // /hop1 needs five redirects to reach /hop6, exactly the default limit, and the echo shows a GET
  // with no body and no Authorization.
  EXPECT_EQ(run(withUrl("/hop1")), "GET |") << "five redirects are followed by default";
  // Each run logs three lines: the target address, the status line and the localized success word.
  EXPECT_EQ(
      log, (std::vector<std::string>{"Http GET -> " + server.url("/hop1"), "Http GET -> 200 OK",
                                     "Http GET -> " + tessel::l10n::LibL10n::current().success()}));
  // /hop0 needs six hops, one past the default, so it fails until followRedirects raises the limit
  // to 6.
  EXPECT_THROW(run(withUrl("/hop0")), tessel::Error);
  EXPECT_EQ(run(withUrl("/hop0", R"(,"followRedirects":6)")), "GET |");

  log.clear();
  // The log keeps the method as it was given, in lowercase, while the echo shows POST as it
  // reached the server.
  EXPECT_EQ(run(withUrl("/echo", R"(,"method":"post","body":"{\"a\":1}")")), R"(POST {"a":1}|)");
  EXPECT_EQ(log.front(), "Http post -> " + server.url("/echo"));
}

TEST_F(TfHttpReqTest, BodiesBecomeTextOrBase64) {
  // A 404 still yields its body as the result instead of failing; the status appears only in the
  // second log line.
  EXPECT_EQ(run(withUrl("/missing")), "<html>gone</html>");
  EXPECT_EQ(log[1], "Http GET -> 404 Not Found");
  // A non-text content type comes back as base64, so the 8 bytes sent become the 12-character
  // string shown.
  EXPECT_EQ(run(withUrl("/png")), "iVBORw0KGgo=");
  // truncateSize 100 keeps the first 100 characters, while 5001 keeps the whole body including its
  // final two-byte character.
  EXPECT_EQ(run(withUrl("/long", R"(,"truncateSize":100)")), std::string(100, 'a'));
  EXPECT_EQ(run(withUrl("/long", R"(,"truncateSize":5001)")), std::string(5000, 'a') + "é")
      << "a limit counts characters, not bytes";
  // The /latin1 body cannot be read as UTF-8 text, and that fails the run instead of returning it.
  EXPECT_THROW(run(withUrl("/latin1")), tessel::Error);
}

TEST_F(TfHttpReqTest, BadArgumentsFailBeforeAnyRequest) {
  // Each case breaks one rule: url missing, url not a string, headers not an object, a negative
  // size, method not a string, a method holding a raw request line, and a fractional redirect
  // count.
  for (const std::string& args :
       {std::string("{}"), std::string(R"({"url":5})"), withUrl("/echo", R"(,"headers":"x")"),
        withUrl("/echo", R"(,"truncateSize":-1)"), withUrl("/echo", R"(,"method":1)"),
        withUrl("/echo", R"(,"method":"GET /echo HTTP/1.1\r\nHost: x\r\n\r\nGET")"),
        withUrl("/echo", R"(,"followRedirects":1.5)")}) {
    EXPECT_THROW(run(args), tessel::Error) << args;
  }
  // An empty log shows that every case was rejected before the tool logged or sent anything.
  EXPECT_TRUE(log.empty());
}

TEST_F(TfHttpReqTest, OnlyTheAccountServiceGetsTheToken) {
  // A URL below the base gets the token, but an explicit authorization header, whatever its letter
  // case, takes its place.
  EXPECT_EQ(run(withUrl("/account/me")), "GET |tok");
  EXPECT_EQ(run(withUrl("/account/me", R"(,"headers":{"authorization":"mine"})")), "GET |mine");
  EXPECT_EQ(run(withUrl("/echo")), "GET |");
  // /accountant shares a prefix with /account but is not below it, so it gets no token.
  EXPECT_EQ(run(withUrl("/accountant")), "GET |") << "a longer path is another address";
}

TEST_F(TfHttpReqTest, ARedirectToAnotherOriginIsAskedAboutAndCarriesNoSecrets) {
  LoopbackServer other;
  int otherCalls = 0;
  other.handle("/echo", [&otherCalls](SoupServerMessage* message) {
    ++otherCalls;
    echo(message);
  });
  // Both routes redirect to the other server's /echo, one from outside the account path and one
  // from inside it.
  for (const char* path : {"/away", "/account/away"}) {
    server.handle(path, [&](SoupServerMessage* message) {
      soup_server_message_set_redirect(message, 302, other.url("/echo").c_str());
    });
  }
  std::vector<PermissionRequest> asked;
  // Each pass runs both requests once: first with the person allowing the cross-origin redirect,
  // then with the person refusing it.
  for (const bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    askAgain = [&asked, allow](PermissionRequest request) -> tessel::Task<bool> {
      asked.push_back(std::move(request));
      co_return allow;
    };
    asked.clear();
    otherCalls = 0;
    const std::string away = run(withUrl("/away", R"(,"headers":{"Authorization":"secret"})"));
    const std::string fromAccount = run(withUrl("/account/away"));
    // Each run asks one question, naming the target address in the summary and again as the first
    // detail.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].summary, l10n::l10n.toolRedirectHelp(other.url("/echo")));
    EXPECT_EQ(asked[0].details.at(0).text, other.url("/echo"));
    if (allow) {
      // When allowed, the redirected request arrives with neither the caller's Authorization
      // header nor the account token.
      EXPECT_EQ(away, "GET |") << "the header stays behind";
      EXPECT_EQ(fromAccount, "GET |") << "and so does the token";
      EXPECT_EQ(otherCalls, 2);
    } else {
      // Refusing turns the result into the refusal text naming the target, and the other server is
      // never contacted.
      EXPECT_TRUE(away.starts_with(refusedToolCall)) << away;
      EXPECT_NE(away.find(other.url("/echo")), std::string::npos) << "the model hears where";
      EXPECT_EQ(otherCalls, 0);
    }
  }
  asked.clear();
  // /hop5 redirects once, to /hop6 on the same server.
  EXPECT_EQ(run(withUrl("/hop5")), "GET |");
  EXPECT_TRUE(asked.empty()) << "a redirect within the origin asks nothing";
}

TEST_F(TfHttpReqTest, OnlyTheAccountServiceHearsTheAppsClientHeader) {
  for (const char* path : {"/client", "/account/client"}) {
    server.handle(path, [](SoupServerMessage* message) {
      LoopbackServer::reply(message, 200, LoopbackServer::requestHeader(message, "zn-app-client"));
    });
  }
  // Only the account route receives zn-app-client, with the value "1"; the other path sees the
  // header as empty.
  EXPECT_EQ(run(withUrl("/client")), "");
  EXPECT_EQ(run(withUrl("/account/client")), "1");
}

TEST(AccountAddress, IsBelowComparesOriginAndPath) {
  const struct {
    const char* url;
    bool below;
  } cases[] = {
      {"https://api.quorix.app/v1/file", true},
      {"https://API.quorix.app/v1", true},
      {"https://api.quorix.app.evil.test/v1/file", false},
      {"http://api.quorix.app/v1/file", false},
      {"https://api.quorix.app:8443/v1/file", false},
      {"https://api.quorix.app/v10", false},
      {"not a url", false},
  };
  // Each case changes one part against the base. Letter case in the host is ignored. A longer
  // host, another scheme, another port, a path sharing only a prefix, or an unparsable string all
  // count as not below.
  for (const auto& each : cases) {
    EXPECT_EQ(isBelow(each.url, "https://api.quorix.app/v1"), each.below) << each.url;
  }
}

TEST(TfHttpReqSchema, RequiresTheUrl) {
  // An empty config is enough to read the parameter schema; no request is made.
  const Value schema = TfHttpReq({}).parameters();
  EXPECT_EQ(tessel::json::write(*schema.find("required")), R"(["url"])");
  EXPECT_EQ(tessel::json::write(*schema.find("properties")->find("truncateSize")),
            R"({"type":"integer","description":"If user wants to save tokens, set it to the )"
            R"(max size of the response body"})");
}

}  // namespace
}  // namespace quorix::tools
