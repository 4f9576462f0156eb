/*
 * Integration tests that drive HttpClient against LoopbackServer instances. Each server routes
 * paths to handlers that record what arrived and then reply. Every request is run to completion
 * with runUntil, and get wraps a plain GET in a Task. The tests check several behaviours: that any
 * status comes back as a Response rather than an Error, how redirects are limited and how they
 * change the method, that Authorization and the login stay with the first origin, that streamed
 * bodies arrive in pieces, and that failed connections raise an Error naming the request.
 */
#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include "tessel/async/run_until.h"
#include "tessel/http/http_client.h"

namespace tessel::http {
namespace {

using testing::LoopbackServer;

// The url and headers are taken by value and moved into the request, so the coroutine owns them
// across its suspension even when callers pass temporaries.
Task<Response> get(HttpClient& client, std::string url, Headers headers = {}) {
  co_return co_await client.send({.method = "GET", .url = std::move(url), .headers = std::move(headers)});
}

TEST(HttpClient, EveryStatusIsAResponseAndJsonIsRecognised) {
  LoopbackServer server;
  std::string seenClientHeader;
  // The handler writes seenClientHeader by reference while runUntil is waiting, so the value is
  // set before the expectations read it.
  server.handle("/missing", [&](SoupServerMessage* message) {
    seenClientHeader = LoopbackServer::requestHeader(message, "zn-app-client");
    // A 404 whose content type carries a charset parameter must still come back as a Response with
    // isJson set.
    LoopbackServer::reply(message, 404, R"({"error":{"message":"no such model"}})",
                          "application/json; charset=utf-8");
  });
  // This reply gives no JSON content type, which is why isJson is expected to be false for this
  // response.
  server.handle("/text", [](SoupServerMessage* message) { LoopbackServer::reply(message, 200, "plain"); });

  const Response missing = runUntil(get(myDio(), server.url("/missing")));
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.isJson);
  EXPECT_EQ(missing.body, R"({"error":{"message":"no such model"}})");
  // The expected header value "1" shows that requests from myDio() carry zn-app-client.
  EXPECT_EQ(seenClientHeader, "1");

  const Response text = runUntil(get(myDio(), server.url("/text")));
  EXPECT_EQ(text.status, 200);
  EXPECT_FALSE(text.isJson);
  EXPECT_EQ(text.body, "plain");
}

TEST(HttpClient, FollowsRedirectsUpToTheLimit) {
  LoopbackServer server;
  // /hop0 to /hop2 each send a 302 to the next hop, and /hop3 echoes the request method, so a
  // request starting at /hop0 needs exactly three redirects. The lambda captures i by value
  // because the loop variable keeps changing.
  for (int i = 0; i < 3; ++i) {
    server.handle("/hop" + std::to_string(i), [i](SoupServerMessage* message) {
      soup_server_message_set_redirect(message, 302, ("/hop" + std::to_string(i + 1)).c_str());
    });
  }
  server.handle("/hop3", [](SoupServerMessage* message) {
    LoopbackServer::reply(message, 200, soup_server_message_get_method(message));
  });
  HttpClient client;

  // A limit of 3 is just enough for hop0→hop1→hop2→hop3, and arrived.url reports the final URL
  // rather than the one requested.
  const Response arrived = runUntil(client.send({.url = server.url("/hop0"), .maxRedirects = 3}));
  EXPECT_EQ(arrived.status, 200);
  EXPECT_EQ(arrived.url, server.url("/hop3"));

  const Response posted = runUntil(client.send({.method = "POST", .url = server.url("/hop2"), .body = "x"}));
  EXPECT_EQ(posted.body, "GET") << "a 302 after a POST continues as a GET";

  // With a limit of 2, the third hop (hop2→hop3) goes over the limit, so send throws instead of
  // returning the 302.
  EXPECT_THROW(runUntil(client.send({.url = server.url("/hop0"), .maxRedirects = 2})), Error);
}

TEST(HttpClient, CredentialsNeverFollowARedirectToAnotherOrigin) {
  LoopbackServer first;
  LoopbackServer second;
  std::string sameOrigin;
  std::string otherOrigin;
  // /away sends a 307 to the second server, while /near sends a 307 to a path on the same server.
  first.handle("/away", [&](SoupServerMessage* message) {
    soup_server_message_set_redirect(message, 307, second.url("/landing").c_str());
  });
  first.handle("/near", [&](SoupServerMessage* message) {
    soup_server_message_set_redirect(message, 307, "/landing");
  });
  first.handle("/landing", [&](SoupServerMessage* message) {
    sameOrigin = LoopbackServer::requestHeader(message, "Authorization");
    LoopbackServer::reply(message, 200, "");
  });
  second.handle("/landing", [&](SoupServerMessage* message) {
    otherOrigin = LoopbackServer::requestHeader(message, "Authorization") + "|" +
                  LoopbackServer::requestHeader(message, "X-Kept");
    LoopbackServer::reply(message, 200, "");
  });

  const Headers headers = {{"Authorization", "Bearer sk-secret"}, {"X-Kept", "yes"}};
  runUntil(get(myDio(), first.url("/near"), headers));
  runUntil(get(myDio(), first.url("/away"), headers));
  EXPECT_EQ(sameOrigin, "Bearer sk-secret");
  // The expected "|yes" means only Authorization was dropped on the cross-origin hop and X-Kept
  // survived. It relies on requestHeader giving an empty string for a missing header.
  EXPECT_EQ(otherOrigin, "|yes");
}

TEST(HttpClient, LoginAnswersChallengesOfTheFirstOriginOnly) {
  LoopbackServer first;
  LoopbackServer second;
  // The Basic domain guards /locked on the first server only and accepts just user "u" with
  // password "p".
  SoupAuthDomain* domain = soup_auth_domain_basic_new("realm", "test", nullptr);
  soup_auth_domain_add_path(domain, "/locked");
  soup_auth_domain_basic_set_auth_callback(
      domain,
      [](SoupAuthDomain*, SoupServerMessage*, const char* user, const char* password,
         gpointer) -> gboolean {
        return std::string_view(user) == "u" && std::string_view(password) == "p";
      },
      nullptr, nullptr);
  soup_server_add_auth_domain(first.soupServer(), domain);
  // The server keeps its own reference once the domain is added, so this call only releases the
  // local one.
  g_object_unref(domain);
  first.handle("/locked", [](SoupServerMessage* message) {
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // The handler echoes the request body. The data pointer can be null for an empty body, hence
    // the fallback to "".
    LoopbackServer::reply(message, 200, std::string(body->data ? body->data : "", body->length));
  });
  first.handle("/away", [&](SoupServerMessage* message) {
    soup_server_message_set_redirect(message, 307, second.url("/locked").c_str());
  });
  std::string seenBySecond;
  // The second server always answers 401 with a Basic challenge for another realm and appends any
  // Authorization it sees. An empty seenBySecond therefore shows the client never answered that
  // challenge.
  second.handle("/locked", [&](SoupServerMessage* message) {
    seenBySecond += LoopbackServer::requestHeader(message, "Authorization");
    soup_message_headers_append(soup_server_message_get_response_headers(message),
                                "WWW-Authenticate", "Basic realm=\"other\"");
    LoopbackServer::reply(message, 401, "");
  });
  HttpClient client;
  // Each call sends a PUT of "payload" to a path on the first server, with user "u" and the given
  // password.
  const auto post = [&](std::string path, std::string password, bool followRedirects = true) {
    return runUntil(client.send({.method = "PUT",
                                 .url = first.url(path),
                                 .body = "payload",
                                 .followRedirects = followRedirects,
                                 .credentials = Credentials{"u", std::move(password)}}));
  };

  // Refused first: once accepted, the session keeps answering for the host with that login.
  EXPECT_EQ(post("/locked", "wrong").status, 401);
  const Response accepted = post("/locked", "p");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.body, "payload") << "the body is sent again with the login";
  // A 307 keeps the method and body. The second origin's 401 comes back as a Response rather than
  // being answered.
  EXPECT_EQ(post("/away", "p").status, 401);
  EXPECT_EQ(seenBySecond, "") << "the login never reaches another origin";
  // With followRedirects off, the 307 itself is returned.
  EXPECT_EQ(post("/away", "p", false).status, 307);
}

// Pieces are collected as read() delivers them, until it yields an empty optional at the end of
// the body.
Task<std::vector<std::string>> readPieces(std::string url) {
  ResponseStream stream = co_await myDio().open({.url = std::move(url)});
  std::vector<std::string> pieces;
  while (auto piece = co_await stream.read()) pieces.push_back(*piece);
  co_return pieces;
}

TEST(HttpClient, StreamsTheBodyAsItArrives) {
  LoopbackServer server;
  server.handle("/stream", [](SoupServerMessage* message) {
    testing::streamChunks(message, {"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"}, 20);
  });
  const auto pieces = runUntil(readPieces(server.url("/stream")));
  std::string joined;
  for (const auto& piece : pieces) joined += piece;
  EXPECT_EQ(joined, "data: 1\n\ndata: 2\n\ndata: 3\n\n");
  // Equality of the joined text shows no bytes were lost or reordered. At least three pieces shows
  // the body was not buffered whole before delivery.
  EXPECT_GE(pieces.size(), 3u) << "pieces arrive as the server sends them";
}

TEST(HttpClient, AFailedConnectionNamesTheRequest) {
  std::string url;
  {
    // Destroying the server at the end of this block leaves url pointing at a port with nothing
    // listening.
    LoopbackServer closed;
    url = closed.url("/gone");
  }
  try {
    runUntil(get(myDio(), url));
    FAIL() << "expected a connection error";
  } catch (const Error& error) {
    // The message must contain the method and the full URL.
    EXPECT_NE(error.message().find("GET " + url), std::string::npos) << error.what();
  }
  // A string that does not parse as a URL also surfaces as an Error.
  EXPECT_THROW(runUntil(get(myDio(), "not a url")), Error);
}

}  // namespace
}  // namespace tessel::http
