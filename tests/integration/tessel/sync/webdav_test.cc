/*
 * Runs the Webdav front end against real WebDAV servers started by WebdavServer, once per server
 * kind. Each test gets a fresh server and a temporary local folder, and Webdav is given that
 * folder. It uploads and downloads files named relative to that folder, and the tests check the
 * server's own copies on disk through remote(). The cases cover folder creation and listing, large
 * and empty uploads, downloads that replace the local file only on success, URL checks and login
 * handling in init, passwords kept out of errors, and redirects within one server.
 */
#include "tessel/sync/webdav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/failure_of.h"
#include "support/temp_dir.h"
#include "support/webdav_server.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/file_bytes.h"

namespace tessel::sync {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;
using testing::WebdavServer;
using testing::WebdavServerKind;

constexpr const char* user = WebdavServer::user;
constexpr const char* password = WebdavServer::password;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes exactly as given, which the byte-for-byte comparisons rely on.
  std::ofstream(path, std::ios::binary) << text;
}

// Every case runs against each real server: rclone, and Apache's mod_dav with Basic and
// with Digest logins.
class WebdavTest : public ::testing::TestWithParam<WebdavServerKind> {
 protected:
  void initWebdav() { runUntil(webdav.init({server->url(), user, password})); }
  // Where the server stores a file on its own disk under the quorix folder, read directly to check
  // uploads.
  fs::path remote(const std::string& path) const { return server->davDir() / "quorix" / path; }
  fs::path local(const std::string& path) const { return doc.path() / path; }
  void uploadText(const std::string& text) {
    writeFile(local("Quorix_bak.json"), text);
    runUntil(webdav.upload("Quorix_bak.json"));
  }

  // server and doc are declared before webdav, which is built from doc's path, so doc must stay
  // declared ahead of it.
  std::unique_ptr<WebdavServer> server = WebdavServer::start(GetParam());
  TempDir doc;
  Webdav webdav{doc.path().string()};
};

TEST_P(WebdavTest, UploadCreatesTheFolderAndListShowsItsFilesOnly) {
  initWebdav();
  EXPECT_TRUE(runUntil(webdav.list()).empty()) << "a folder not made yet holds nothing";
  uploadText(R"({"version":1})");
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), R"({"version":1})");
  uploadText(R"({"version":2})");
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), R"({"version":2})") << "replaced";

  // Files added behind the client's back: one in a sub-folder, which list must leave out, and one
  // whose name holds characters that need escaping in a URL.
  server->putFile("quorix/old backups/Quorix_bak.json", "{}");
  server->putFile("quorix/a b%+ü#.json", "{}");
  EXPECT_THAT(runUntil(webdav.list()),
              ::testing::UnorderedElementsAre("Quorix_bak.json", "a b%+ü#.json"));
}

TEST_P(WebdavTest, ABackupLargerThanTheReadAheadArrivesWhole) {
  initWebdav();
  std::string large(2 * 1024 * 1024 + 12345, '\0');
  // The pattern changes from byte to byte, so a chunk lost, repeated or reordered changes the
  // result.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  uploadText(large);
  // Compared with EXPECT_TRUE, so a failure does not print both multi-megabyte strings.
  EXPECT_TRUE(readFileBytes(remote("Quorix_bak.json")) == large);
  uploadText("");
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), "") << "an empty file too";
}

TEST_P(WebdavTest, DownloadReplacesTheLocalFileOnlyWhenItSucceeds) {
  initWebdav();
  server->putFile("quorix/Quorix_bak.json", "remote");
  writeFile(local("Quorix_bak.json"), "local");
  runUntil(webdav.download("Quorix_bak.json"));
  EXPECT_EQ(readFileBytes(local("Quorix_bak.json")), "remote");
  struct stat info {};
  ASSERT_EQ(stat(local("Quorix_bak.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the backup holds API keys";

  fs::remove(remote("Quorix_bak.json"));
  // A missing remote file throws RemoteFileMissing, and the earlier local copy stays as it was.
  EXPECT_THROW(runUntil(webdav.download("Quorix_bak.json")), RemoteFileMissing);
  EXPECT_EQ(readFileBytes(local("Quorix_bak.json")), "remote");
  EXPECT_EQ(std::distance(fs::directory_iterator(doc.path()), fs::directory_iterator()), 1)
      << "no partial file is left behind";
}

TEST_P(WebdavTest, InitLogsInWithAccentedPasswordsAndKeepsTheLastLoginOnFailure) {
  // An empty address, an upper-case scheme, an ftp scheme and a leading space are all rejected.
  for (const char* url : {"", "HTTPS://127.0.0.1/", "ftp://127.0.0.1/", " http://127.0.0.1/"}) {
    EXPECT_EQ(failureOf(webdav.init({url, "u", "p"})), "Invalid URL") << url;
  }
  // With no accepted login yet, each operation fails with the same text as the rejected init.
  EXPECT_EQ(failureOf(webdav.list()), "Invalid URL");
  EXPECT_EQ(failureOf(webdav.upload("Quorix_bak.json")), "Invalid URL");
  EXPECT_EQ(failureOf(webdav.download("Quorix_bak.json")), "Invalid URL");

  EXPECT_THAT(failureOf(Webdav::test(server->url(), user, "wrong")), HasSubstr("401"));
  EXPECT_THAT(failureOf(webdav.init({server->url(), user, "wrong"})), HasSubstr("401"));
  // No login has been accepted, so no last address is kept.
  EXPECT_FALSE(webdav.lastUrl());

  initWebdav();
  EXPECT_EQ(webdav.lastUrl(), server->url());
  // A new password for the same address is tried, and refused here.
  EXPECT_THAT(failureOf(webdav.init({server->url(), user, "wrong"})), HasSubstr("401"));
  EXPECT_THAT(failureOf(webdav.init({server->url(), "someone", password})), HasSubstr("401"));
  EXPECT_EQ(webdav.lastUrl(), server->url()) << "a failed init keeps the previous login";
  uploadText("{}");
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), "{}");
}

TEST_P(WebdavTest, ErrorsNeverShowThePasswordOfTheAddress) {
  const std::string url = server->url();
  const std::string withLogin = "http://" + std::string(user) + ":hunter2@" + url.substr(7);
  const std::string failure = failureOf(webdav.init({withLogin, user, "wrong"}));
  EXPECT_THAT(failure, HasSubstr("401"));
  // The address in the error is the one without the user info.
  EXPECT_THAT(failure, HasSubstr(url));
  EXPECT_THAT(failure, Not(HasSubstr("hunter2")));
}

TEST_P(WebdavTest, AnAddressRedirectingWithinTheServerIsFollowedByEveryRequest) {
  const std::string moved = server->redirectingUrl();
  // Server kinds without a redirecting address skip this case.
  if (moved.empty()) GTEST_SKIP() << "this server redirects nothing";
  runUntil(webdav.init({moved, user, password}));
  uploadText("moved");
  EXPECT_EQ(readFileBytes(remote("Quorix_bak.json")), "moved");
  EXPECT_THAT(runUntil(webdav.list()), ::testing::ElementsAre("Quorix_bak.json"));
  runUntil(webdav.download("Quorix_bak.json"));
  EXPECT_EQ(readFileBytes(local("Quorix_bak.json")), "moved");
}

// Test names carry the server kind, so a failure shows which server it came from.
INSTANTIATE_TEST_SUITE_P(Servers, WebdavTest,
                         ::testing::Values(WebdavServerKind::rclone, WebdavServerKind::apacheBasic,
                                           WebdavServerKind::apacheDigest),
                         [](const auto& info) { return testing::nameOf(info.param); });

}  // namespace
}  // namespace tessel::sync
