/*
 * Tests reading a WebDAV multistatus reply. hrefPath turns an href into a percent-decoded path
 * with no host, query or trailing slash. parseMultistatus yields one resource per response that
 * has an href, kept in document order. A resource is marked as a folder when a DAV collection
 * appears in its resourcetype. Any body that is not a well-formed multistatus root in the DAV
 * namespace throws Error.
 */
#include "tessel/sync/multistatus.h"

#include <gtest/gtest.h>

#include "tessel/error/error.h"

namespace tessel::sync {
namespace {

TEST(MultistatusTest, HrefPathsAreDecodedWithoutHostOrTrailingSlash) {
  // Escapes decode as UTF-8 and broken escapes stay as written. A bare host or the root gives an
  // empty path.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080/dav/quorix/a%20b%25.json", "/dav/quorix/a b%.json"},
      {"https://dav.example.org/dav/quorix/", "/dav/quorix"},
      {"/dav/quorix/", "/dav/quorix"},
      {"/dav/quorix", "/dav/quorix"},
      {"/dav/%E4%BD%A0%e5%a5%bd.json", "/dav/你好.json"},
      {"/dav/a b.json", "/dav/a b.json"},
      {"/dav/bad%zz.json", "/dav/bad%zz.json"},
      {"/dav/file.json?version=2", "/dav/file.json"},
      {"http://host", ""},
      {"/", ""},
  };
  for (const auto& [href, path] : cases) EXPECT_EQ(hrefPath(href), path) << href;
}

TEST(MultistatusTest, ReadsResourcesInOrderWithTheirFolderFlag) {
  // The "a" prefix shows that elements are matched by the DAV namespace and not by prefix. The
  // first href has spaces around it. The second response's collection is in another namespace
  // under a 404 propstat, so it is not a folder. The third response has no href and is skipped,
  // which leaves three resources.
  const auto resources = parseMultistatus(R"(<?xml version="1.0"?>
    <a:multistatus xmlns:a="DAV:" xmlns:x="urn:other">
      <a:response><a:href> http://h:1/dav/quorix/ </a:href>
        <a:propstat><a:prop><a:resourcetype><a:collection/></a:resourcetype></a:prop>
          <a:status>HTTP/1.1 200 OK</a:status></a:propstat></a:response>
      <a:response><a:href>/dav/quorix/Quorix_bak.json</a:href>
        <a:propstat><a:prop><a:resourcetype/></a:prop></a:propstat>
        <a:propstat><a:prop><x:collection/></a:prop><a:status>HTTP/1.1 404</a:status></a:propstat>
      </a:response>
      <a:response><a:propstat/></a:response>
      <a:response><a:href>/dav/quorix/old%20chats/</a:href>
        <a:propstat><a:prop><a:resourcetype><a:collection/></a:resourcetype></a:prop></a:propstat>
      </a:response>
    </a:multistatus>)");
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0].path, "/dav/quorix");
  EXPECT_TRUE(resources[0].isFolder);
  EXPECT_EQ(resources[1].path, "/dav/quorix/Quorix_bak.json");
  EXPECT_FALSE(resources[1].isFolder);
  EXPECT_EQ(resources[2].path, "/dav/quorix/old chats");
  EXPECT_TRUE(resources[2].isFolder);
}

TEST(MultistatusTest, AnythingButAMultistatusDocumentFails) {
  for (const char* body : {"", "<html><body>Login</body></html>", "<multistatus/>",
                           R"(<d:multistatus xmlns:d="DAV:">)", "not xml at all"}) {
    EXPECT_THROW(parseMultistatus(body), Error) << body;
  }
}

}  // namespace
}  // namespace tessel::sync
