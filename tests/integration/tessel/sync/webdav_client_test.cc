/*
 * Exercises WebdavClient against an in-process libsoup server whose handlers script each answer by
 * HTTP method and path. Each test builds its own LoopbackServer and registers handlers that answer
 * OPTIONS, MKCOL, PUT and PROPFIND or redirect. It then drives client calls through runUntil and
 * checks the results or the failure text from failureOf. The cases cover Digest logins, absolute
 * and percent-encoded hrefs in listings, redirects on MKCOL and PUT that must not be followed, a
 * base redirected to another server, MKCOL refusals on folders that already exist, and a truncated
 * download.
 */
#include "tessel/sync/webdav_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/failure_of.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/file_bytes.h"

namespace tessel::sync {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using ::testing::HasSubstr;
using testing::LoopbackServer;
using testing::TempDir;

constexpr const char* realm = "Quorix test";

std::string bodyOf(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  // An empty body yields an empty string without reading data.
  return body->length ? std::string(body->data, body->length) : std::string();
}

// Guards `path` with Digest authentication for the user "u" with the password "p".
void requireDigest(LoopbackServer& server, const char* path) {
  // This realm must match the one passed to the password encoder below, since Digest hashes user,
  // realm and password together.
  SoupAuthDomain* domain = soup_auth_domain_digest_new("realm", realm, nullptr);
  soup_auth_domain_add_path(domain, path);
  soup_auth_domain_digest_set_auth_callback(
      domain,
      [](SoupAuthDomain*, SoupServerMessage*, const char* user, gpointer) -> char* {
        // Returning nullptr for any other user rejects them; the password itself is checked by the
        // Digest exchange against the encoded value.
        return std::strcmp(user, "u") == 0
                   ? soup_auth_domain_digest_encode_password(user, realm, "p")
                   : nullptr;
      },
      nullptr, nullptr);
  soup_server_add_auth_domain(server.soupServer(), domain);
  g_object_unref(domain);
}

// A folder "quorix" holding a file and a sub-folder, listed with absolute, encoded hrefs the
// way some servers send them: the folder itself without its trailing slash.
std::string listing(const std::string& origin) {
  // Builds one multistatus entry; only folders carry a collection resourcetype.
  const auto response = [&](const std::string& path, bool folder) {
    return "<D:response><D:href>" + origin + path +
           "</D:href><D:propstat><D:prop><D:resourcetype>" + (folder ? "<D:collection/>" : "") +
           "</D:resourcetype></D:prop></D:propstat></D:response>";
  };
  // The test below expects the first entry, the listed folder itself, to be dropped, the file name
  // to be percent-decoded and the trailing slash of old/ to be removed.
  return R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">)" + response("/dav/quorix", true) +
         response("/dav/quorix/caf%C3%A9%20bak.json", false) + response("/dav/quorix/old/", true) +
         "</D:multistatus>";
}

TEST(WebdavClientTest, AnswersDigestChallengesAndReadsAbsoluteHrefs) {
  LoopbackServer server;
  // The guard covers /dav and every path under it, so each request in this test is challenged.
  requireDigest(server, "/dav");
  std::map<std::string, std::string> stored;
  server.handle("/dav", [&](SoupServerMessage* message) {
    const std::string method = soup_server_message_get_method(message);
    const std::string path = g_uri_get_path(soup_server_message_get_uri(message));
    if (method == "OPTIONS") return LoopbackServer::reply(message, 200, "");
    // MKCOL is refused with 405, yet the upload into quorix/sub below still succeeds, so the
    // client does not treat that answer as a failure when making folders.
    if (method == "MKCOL") return LoopbackServer::reply(message, 405, "");
    if (method == "PUT") {
      stored[path] = bodyOf(message);
      return LoopbackServer::reply(message, 201, "");
    }
    if (method == "PROPFIND") {
      // The same listing is sent for any PROPFIND, with hrefs that start with the server's own
      // origin.
      return LoopbackServer::reply(message, 207, listing(server.url()), "application/xml");
    }
    LoopbackServer::reply(message, 405, "");
  });
  TempDir local;
  std::ofstream(local / "bak.json") << "backup";

  // Relative paths are joined to this base: quorix/sub/café bak.json is stored under
  // /dav/quorix/sub/, as the map check shows.
  WebdavClient client(server.url("/dav/"), "u", "p");
  runUntil(client.ping());
  const auto entries = runUntil(client.readDir("quorix"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "café bak.json");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[1].name, "old");
  EXPECT_TRUE(entries[1].isFolder);
  runUntil(client.upload(local / "bak.json", "quorix/sub/café bak.json"));
  EXPECT_EQ(stored["/dav/quorix/sub/café bak.json"], "backup");

  WebdavClient wrong(server.url("/dav/"), "u", "not p");
  // A wrong password makes the Digest exchange end in 401, which the failure text names.
  EXPECT_THAT(failureOf(wrong.ping()), HasSubstr("401"));
}

TEST(WebdavClientTest, RedirectedFoldersAndUploadsFailInsteadOfBecomingReads) {
  LoopbackServer server;
  int redirectedRequests = 0;
  server.handle("/moved-folder", [](SoupServerMessage* message) {
    soup_server_message_set_redirect(message, 302, "/elsewhere/");
  });
  server.handle("/moved-file", [](SoupServerMessage* message) {
    // MKCOL passes here so that the PUT is the request that meets the redirect.
    if (std::strcmp(soup_server_message_get_method(message), "MKCOL") == 0) {
      return LoopbackServer::reply(message, 405, "");
    }
    soup_server_message_set_redirect(message, 301, "/elsewhere/bak.json");
  });
  server.handle("/elsewhere", [&](SoupServerMessage* message) {
    ++redirectedRequests;
    LoopbackServer::reply(message, 200, "");
  });
  TempDir local;
  std::ofstream(local / "bak.json") << "backup";

  WebdavClient folder(server.url("/moved-folder/"), "u", "p");
  // A 302 on MKCOL becomes a failure naming the method.
  EXPECT_THAT(failureOf(folder.mkdirAll("quorix/bak.json")), HasSubstr("MKCOL"));
  WebdavClient file(server.url("/moved-file/"), "u", "p");
  EXPECT_THAT(failureOf(file.upload(local / "bak.json", "quorix/bak.json")),
              ::testing::AllOf(HasSubstr("PUT"), HasSubstr("301")));
  // Zero shows neither redirect was followed; a followed one would have reached /elsewhere.
  EXPECT_EQ(redirectedRequests, 0);
}

TEST(WebdavClientTest, ErrorsNameTheServerThatAnsweredAndABaseMovedThereIsRefused) {
  LoopbackServer other;
  // Answers everything with a Basic challenge and 401.
  other.handle("/", [](SoupServerMessage* message) {
    soup_message_headers_append(soup_server_message_get_response_headers(message),
                                "WWW-Authenticate", "Basic realm=\"other\"");
    LoopbackServer::reply(message, 401, "");
  });
  LoopbackServer first;
  first.handle("/dav", [&](SoupServerMessage* message) {
    const std::string path = g_uri_get_path(soup_server_message_get_uri(message));
    soup_server_message_set_redirect(message, 302, other.url(path.substr(4)).c_str());
  });

  WebdavClient client(first.url("/dav/"), "u", "p");
  // ping is refused because the base lands on another server, and the text names that server's
  // address.
  EXPECT_THAT(failureOf(client.ping()), ::testing::AllOf(HasSubstr("redirects to another server"),
                                                         HasSubstr(other.url("/"))));
  TempDir local;
  // The download does reach the other server; its error names the method, the URL that answered
  // and the 401.
  EXPECT_THAT(
      failureOf(client.download("quorix/bak.json", local / "bak.json")),
      ::testing::AllOf(HasSubstr("GET " + other.url("/quorix/bak.json")), HasSubstr("401")));
}

TEST(WebdavClientTest, AFolderRefusedByMkcolIsUsedWhenItExists) {
  LoopbackServer server;
  server.handle("/dav", [&](SoupServerMessage* message) {
    const std::string method = soup_server_message_get_method(message);
    const std::string path = g_uri_get_path(soup_server_message_get_uri(message));
    // Every MKCOL is refused with 403; only /dav/quorix/ answers PROPFIND as an existing
    // collection, everything else gets 404.
    if (method == "MKCOL") return LoopbackServer::reply(message, 403, "");
    if (method == "PUT") return LoopbackServer::reply(message, 204, "");
    if (method == "PROPFIND" && path == "/dav/quorix/") {
      return LoopbackServer::reply(message, 207,
                                   R"(<multistatus xmlns="DAV:"><response>)"
                                   R"(<href>/dav/quorix/</href><propstat><prop>)"
                                   R"(<resourcetype><collection/></resourcetype>)"
                                   R"(</prop></propstat></response></multistatus>)");
    }
    LoopbackServer::reply(message, 404, "");
  });
  TempDir local;
  std::ofstream(local / "bak.json") << "backup";

  WebdavClient client(server.url("/dav/"), "u", "p");
  // Succeeds because PROPFIND confirms quorix/ exists despite the 403.
  runUntil(client.upload(local / "bak.json", "quorix/bak.json"));
  // missing/ gets 404 from PROPFIND, so the 403 from MKCOL is what gets reported.
  EXPECT_THAT(failureOf(client.upload(local / "bak.json", "missing/bak.json")),
              ::testing::AllOf(HasSubstr("MKCOL"), HasSubstr("403")));
}

TEST(WebdavClientTest, AnInterruptedDownloadLeavesTheLocalFileAlone) {
  LoopbackServer server;
  server.handle("/dav", [](SoupServerMessage* message) {
    // Promise more than is sent, then hang up.
    GIOStream* connection = soup_server_message_steal_connection(message);
    // Content-Length promises 1000 bytes, but only the 14 bytes of the body text follow before the
    // connection closes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly the start";
    g_output_stream_write_all(g_io_stream_get_output_stream(connection), head.data(), head.size(),
                              nullptr, nullptr, nullptr);
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
  });
  TempDir local;
  std::ofstream(local / "bak.json") << "local";

  WebdavClient client(server.url("/dav/"), "u", "p");
  // Any failure text passes; what matters is that the call did not succeed.
  EXPECT_NE(failureOf(client.download("quorix/bak.json", local / "bak.json")), "no failure");
  EXPECT_EQ(readFileBytes(local / "bak.json"), "local");
  // One entry means no partial or temporary file was left beside the original.
  EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tessel::sync
