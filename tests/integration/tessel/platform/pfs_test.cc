/*
 * Tests of Pfs (clipboard, sharing, revealing files), the XDG StandardDirs, Uint8ListX hashing and
 * saving, ImageUtil::compress and backend::getImgData. Before the suite starts, Paths::init runs
 * once under a HOME inside a temporary folder. Each test then provides fresh fakes for
 * StandardDirs, UrlOpener and Clipboard, whose recorded calls the tests inspect, and removes them
 * afterwards. encoded builds tiny pictures in a chosen format through gdk-pixbuf.
 */
#include "tessel/platform/pfs.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_ports.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/backend/img_data.h"
#include "tessel/backend/user_api.h"
#include "tessel/log/logger.h"
#include "tessel/platform/launch.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/image_util.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/uint8_list_x.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;

std::string encoded(const char* format) {
  // A 4×3 RGB picture with an alpha channel and 8 bits per sample, filled with one colour, so
  // every format gets the same small input.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, 4, 3);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// JPEG data starts with the FF D8 start-of-image marker followed by another marker byte FF.
bool isJpeg(const std::string& bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

// The length is given explicitly because the data contains zero bytes, which would end a plain
// C-string constructor early.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    43);

class PfsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The app's directories, once per process, under a HOME of the tests' own.
    static testing::TempDir home;
    fs::create_directories(home.path() / ".config");
    // Paths::init runs while this environment setting is in scope, and the static TempDir keeps
    // those directories alive for the whole process.
    testing::ScopedEnv env("HOME", home.path().c_str());
    Ports::provide<StandardDirs>(std::make_shared<testing::FakeStandardDirs>(home / "documents"));
    runUntil(Paths::init());
  }
  void SetUp() override {
    // Pointing the fake's temporary folder at this test's own directory makes share write where
    // the test can inspect it.
    dirs->temporaryDir = dir.path().string();
    Ports::provide<StandardDirs>(dirs);
    Ports::provide<UrlOpener>(opener);
    Ports::provide<Clipboard>(clipboard);
  }
  void TearDown() override {
    Ports::remove<StandardDirs>();
    Ports::remove<UrlOpener>();
    Ports::remove<Clipboard>();
  }

  testing::TempDir dir;
  std::shared_ptr<testing::FakeStandardDirs> dirs =
      std::make_shared<testing::FakeStandardDirs>("/nonexistent");
  std::shared_ptr<testing::FakeUrlOpener> opener = std::make_shared<testing::FakeUrlOpener>();
  std::shared_ptr<testing::FakeClipboard> clipboard = std::make_shared<testing::FakeClipboard>();
};

TEST_F(PfsTest, CopyTakesOnlyTexts) {
  try {
    // An integer value is refused with this exact message; only text can be copied.
    runUntil(Pfs::copy(store::Value(5)));
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Not supported type: int(Type)");
  }
  // Before any copy, the fake clipboard is empty, so paste gives nullopt.
  EXPECT_EQ(runUntil(Pfs::paste()), std::nullopt);
  runUntil(Pfs::copy(store::Value("hello")));
  EXPECT_EQ(runUntil(Pfs::paste()), "hello");
}

TEST_F(PfsTest, ShareWritesToAFreeNameAndOpensIt) {
  // a.png and a-1.png are already taken, so the next free name is a-2.png. The existing files keep
  // their contents.
  writeFileBytes(dir / "a.png", "old");
  writeFileBytes(dir / "a-1.png", "old");
  EXPECT_TRUE(runUntil(Pfs::share({.bytes = "new", .name = "a.png"})));
  EXPECT_EQ(readFileBytes(dir / "a-2.png"), "new");
  EXPECT_EQ(readFileBytes(dir / "a.png"), "old");
  EXPECT_EQ(opener->openedFiles(), std::vector<std::string>{dir / "a-2.png"});
  // Shared files are readable and writable by their owner only.
  EXPECT_EQ(fs::status(dir / "a-2.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(Pfs::freeName(dir.path().string(), "x.tar.gz"), dir / "x.tar.gz");
  writeFileBytes(dir / "x.tar.gz", "");
  EXPECT_EQ(Pfs::freeName(dir.path().string(), "x.tar.gz"), dir / "x-1.gz");
}

// Shared pictures are named after their chats, so they go where no other account can look.
TEST(XdgStandardDirs, TheTemporaryFolderIsThisRunsAloneInTheRuntimeDirectory) {
  // The real XDG implementation must place its temporary folder directly in the user runtime
  // directory, not in the system temp directory, with mode 0700. Registering again in the same
  // process gives the same folder.
  gtk::registerStandardDirs();
  const std::string folder = Ports::get<StandardDirs>().temporary();
  Ports::remove<StandardDirs>();
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(g_get_user_runtime_dir()));
  EXPECT_NE(fs::path(folder), fs::path(g_get_tmp_dir()));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  gtk::registerStandardDirs();
  EXPECT_EQ(Ports::get<StandardDirs>().temporary(), folder);
  Ports::remove<StandardDirs>();
}

TEST_F(PfsTest, RevealPathOpensTheFileWholeAndSaysWhetherItOpened) {
  // The space and '#' must be percent-encoded in the file URI as %20 and %23, while openedFiles
  // maps the URI back to the plain path.
  const std::string path = "/tmp/my files/a b#1.png";
  EXPECT_TRUE(runUntil(Pfs::revealPath(path)));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"file:///tmp/my%20files/a%20b%231.png"});
  EXPECT_EQ(opener->openedFiles(), std::vector<std::string>{path});

  // With failOpens set, each failed reveal logs a warning. The relative path fails as well, so two
  // warnings are expected in total.
  opener->failOpens = true;
  std::vector<std::string> warnings;
  // The subscription is kept alive until the end of the test so that every record is collected.
  const auto subscription = log::Logger::onRecord([&](const log::Record& record) {
    warnings.push_back(record.message + " | " + record.error.value_or(""));
  });
  EXPECT_FALSE(runUntil(Pfs::revealPath(path)));
  EXPECT_FALSE(runUntil(Pfs::revealPath("relative.png")));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "launch: file:///tmp/my%20files/a%20b%231.png | No application is registered as "
            "handling this file");
}

// No desktop has an application for this scheme or for bytes of no known type.
TEST_F(PfsTest, TheDesktopSaysWhenNothingOpensATarget) {
  // Registering the real GTK opener makes launch and revealPath depend on the desktop's handlers.
  // An unknown scheme and bytes of no known type must both give false.
  gtk::registerUrlOpener({nullptr});
  EXPECT_FALSE(runUntil(launch("quorix-nothing-handles:this")));
  writeFileBytes(dir / "a.quorix-unknown", std::string("\0\1\2\3", 4));
  EXPECT_FALSE(runUntil(Pfs::revealPath(dir / "a.quorix-unknown")));
}

TEST_F(PfsTest, SaveNamesByDigestAndTypeAndStoresPicturesAsJpeg) {
  // md5Sum gives lowercase hex; here it is checked against the standard MD5 digest of "abc".
  EXPECT_EQ(runUntil(Uint8ListX::md5Sum("abc")), "900150983cd24fb0d6963f7d28e17f72");

  const std::string png = encoded("png");
  const std::string digest = runUntil(Uint8ListX::md5Sum(png));
  // The saved name uses the digest of the original PNG bytes and the .png extension, yet the
  // stored content is JPEG, and no file without an extension is left behind.
  const std::string saved = runUntil(Uint8ListX::save(png));
  EXPECT_EQ(saved, Paths::file() + "/" + digest + ".png");
  EXPECT_TRUE(isJpeg(readFileBytes(saved)));
  EXPECT_FALSE(fs::exists(Paths::file() + "/" + digest));

  // Bytes of no recognised type are stored unchanged under the bare digest.
  const std::string unknown("\x01\x02\x03\x04\xfe\xfd\x00\x07", 8);
  const std::string plain = runUntil(Uint8ListX::save(unknown));
  EXPECT_EQ(plain, Paths::file() + "/" + runUntil(Uint8ListX::md5Sum(unknown)));
  EXPECT_EQ(readFileBytes(plain), unknown);
}

TEST_F(PfsTest, CompressChoosesTheDecoderByType) {
  // Each case gives the input bytes, the declared type and the expected error text; an empty
  // failure means a JPEG result is expected.
  struct Case {
    std::string bytes;
    std::optional<std::string> mime;
    std::string failure;
  } cases[] = {
      {encoded("png"), "image/png", ""},
      {encoded("bmp"), "image/bmp", ""},
      {encoded("jpeg"), "image/jpg", ""},
      {kGif, "image/gif", ""},
      {encoded("png"), "application/pdf", "No decoder for: application/pdf"},
      {encoded("png"), std::nullopt, "No decoder for: null"},
      {"not a picture", "image/png", "Invalid image"},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_TRUE(isJpeg(runUntil(ImageUtil::compress(c.bytes, c.mime)))) << *c.mime;
      EXPECT_EQ(c.failure, "");
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.failure) << c.mime.value_or("null");
    }
  }
}

// The server records the Authorization header of every request. The base URL is pointed at its
// /svc path, and a token is stored in a SecureStore kept in a temporary folder.
TEST_F(PfsTest, ImageDataFetchesWithTheTokenOnlyFromTheAccountService) {
  testing::LoopbackServer server;
  std::vector<std::string> auth;
  server.handle("/", [&](SoupServerMessage* message) {
    auth.push_back(testing::LoopbackServer::requestHeader(message, "Authorization"));
    testing::LoopbackServer::reply(message, 200, "picture", "image/png");
  });
  const std::string savedBase = backend::UserApi::baseUrl();
  backend::UserApi::baseUrl() = server.url("/svc");
  testing::TempDir secrets;
  store::SecureStore tokens({.fallbackDirectory = secrets / "s", .keyName = "img_test_token"});
  backend::UserApi::setTokenStore(&tokens);
  runUntil(backend::UserApi::storeToken("tok"));

  const std::string path = runUntil(backend::getImgData(server.url("/svc/file?name=a.png")));
  // A fetched picture is written into Paths::temp() under a name built from the digest of the
  // response body, with a .jpg extension.
  EXPECT_EQ(path,
            Paths::temp() + "/quorix_temp_" + runUntil(Uint8ListX::md5Sum("picture")) + ".jpg");
  EXPECT_EQ(readFileBytes(path), "picture");
  runUntil(backend::getImgData(server.url("/elsewhere.png")));
  // Only the URL under the account service base got the token; the other request went without one.
  EXPECT_EQ(auth, (std::vector<std::string>{"tok", ""}));

  // A local path that exists is returned as it is, while a missing local file throws.
  EXPECT_EQ(runUntil(backend::getImgData(path)), path);
  EXPECT_THROW(runUntil(backend::getImgData(dir / "missing.png")), Error);

  // The token, token store and base URL are global, so they are reset to keep later tests
  // unaffected.
  runUntil(tokens.removeSecret());
  backend::UserApi::setTokenStore(nullptr);
  backend::UserApi::baseUrl() = savedBase;
}

}  // namespace
}  // namespace tessel::platform
