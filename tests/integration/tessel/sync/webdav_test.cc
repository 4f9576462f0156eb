#include "tessel/sync/webdav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/failure_of.h"
#include "support/rclone_server.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/file_bytes.h"

namespace tessel::sync {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using testing::RcloneServer;
using testing::TempDir;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class WebdavTest : public ::testing::Test {
 protected:
  void initWebdav() {
    runUntil(webdav.init({server.url(), RcloneServer::user, RcloneServer::password}));
  }
  fs::path remote(const std::string& path) const { return server.root().path() / "quorix" / path; }
  fs::path local(const std::string& path) const { return doc.path() / path; }

  RcloneServer server;
  TempDir doc;
  Webdav webdav{doc.path().string()};
};

TEST_F(WebdavTest, UploadCreatesTheFolderAndListShowsItsFilesOnly) {
  initWebdav();
  writeFile(local("Quorix_bak.json"), R"({"version":1})");
  runUntil(webdav.upload("Quorix_bak.json"));
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), R"({"version":1})");

  writeFile(local("Quorix_bak.json"), R"({"version":2})");
  runUntil(webdav.upload("Quorix_bak.json"));
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), R"({"version":2})") << "replaced";

  writeFile(remote("old backups/Quorix_bak.json"), "{}");
  writeFile(remote("a b%+ü#.json"), "{}");
  EXPECT_THAT(runUntil(webdav.list()),
              ::testing::UnorderedElementsAre("Quorix_bak.json", "a b%+ü#.json"));
}

TEST_F(WebdavTest, DownloadReplacesTheLocalFileOnlyWhenItSucceeds) {
  initWebdav();
  writeFile(remote("Quorix_bak.json"), "remote");
  writeFile(local("Quorix_bak.json"), "local");
  runUntil(webdav.download("Quorix_bak.json"));
  EXPECT_EQ(readFileBytes(local("Quorix_bak.json")), "remote");
  struct stat info {};
  ASSERT_EQ(stat(local("Quorix_bak.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the backup holds API keys";

  fs::remove(remote("Quorix_bak.json"));
  EXPECT_THAT(failureOf(webdav.download("Quorix_bak.json")), ::testing::HasSubstr("404"));
  EXPECT_EQ(readFileBytes(local("Quorix_bak.json")), "remote");
  EXPECT_EQ(std::distance(fs::directory_iterator(doc.path()), fs::directory_iterator()), 1)
      << "no partial file is left behind";
}

TEST_F(WebdavTest, InitTestsTheServerAndKeepsTheLastUrlOnFailure) {
  for (const char* url : {"", "HTTPS://127.0.0.1/", "ftp://127.0.0.1/", " http://127.0.0.1/"}) {
    EXPECT_EQ(failureOf(webdav.init({url, "u", "p"})), "Invalid URL") << url;
  }
  EXPECT_EQ(failureOf(webdav.list()), "Invalid URL");
  EXPECT_EQ(failureOf(webdav.upload("Quorix_bak.json")), "Invalid URL");
  EXPECT_EQ(failureOf(webdav.download("Quorix_bak.json")), "Invalid URL");

  EXPECT_THAT(failureOf(Webdav::test(server.url(), RcloneServer::user, "wrong")),
              ::testing::HasSubstr("401"));
  EXPECT_THAT(failureOf(webdav.init({server.url(), RcloneServer::user, "wrong"})),
              ::testing::HasSubstr("401"));
  EXPECT_FALSE(webdav.lastUrl());

  initWebdav();
  EXPECT_EQ(webdav.lastUrl(), server.url());
  EXPECT_THAT(failureOf(webdav.init({server.url("/"), RcloneServer::user, "wrong"})),
              ::testing::HasSubstr("401"));
  EXPECT_EQ(webdav.lastUrl(), server.url()) << "a failed init keeps the previous server";

  // The same URL does not rebuild the client: the new password is not even tried.
  runUntil(webdav.init({server.url(), RcloneServer::user, "wrong"}));
  writeFile(local("Quorix_bak.json"), "{}");
  runUntil(webdav.upload("Quorix_bak.json"));
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), "{}");
}

}  // namespace
}  // namespace tessel::sync
