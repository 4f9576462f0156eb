/*
 * Tests Paths. It finds the data directory under $HOME/.config, or a relative folder when HOME is
 * unset, and creates it and its subfolders for the owner alone. It tightens folders and box files
 * it finds open to other accounts. It moves known box files in from the documents directory. init
 * then fills the process-wide path fields once. Each test gets a temporary root with home/.config
 * and documents. A fake StandardDirs pointing at documents is registered in SetUp and removed in
 * TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/fake_ports.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/paths.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "home/.config");
    fs::create_directories(root / "documents");
    platform::Ports::provide<platform::StandardDirs>(
        std::make_shared<testing::FakeStandardDirs>(root / "documents"));
  }
  void TearDown() override { platform::Ports::remove<platform::StandardDirs>(); }

  TempDir root;
};

TEST_F(PathsTest, DataDirectoryFollowsHome) {
  // A trailing slash on HOME yields the same path.
  for (const std::string& home : {root / "home", root / "home/"}) {
    ScopedEnv env("HOME", home.c_str());
    EXPECT_EQ(runUntil(Paths::getDoc()), root / "home/.config/Quorix") << home;
    EXPECT_TRUE(fs::is_directory(root / "home/.config/Quorix"));
  }
}

TEST_F(PathsTest, TheDataDirectoryAndItsFoldersAreTheOwnersAlone) {
  const auto mode = [](const fs::path& path) { return fs::status(path).permissions(); };
  ::chmod((root / "home/.config").c_str(), 0755);
  ScopedEnv env("HOME", (root / "home").c_str());
  const std::string doc = runUntil(Paths::getDoc());
  EXPECT_EQ(mode(doc), fs::perms::owner_all);
  // initDir returns the path of the sub-folder it created.
  EXPECT_EQ(mode(runUntil(Paths::initDir(doc, "img"))), fs::perms::owner_all);
  // The shared folder above keeps its mode.
  EXPECT_EQ(mode(root / "home/.config"), static_cast<fs::perms>(0755));

  // As earlier versions left them, open to every account: closed at the next start.
  for (const std::string& folder : {doc, doc + "/img"}) ::chmod(folder.c_str(), 0755);
  // A box file left at 0644 becomes 0600 at the next getDoc, while the folders go back to 0700.
  std::ofstream(doc + "/history_enc.hive") << "rows";
  ::chmod((doc + "/history_enc.hive").c_str(), 0644);
  runUntil(Paths::getDoc());
  EXPECT_EQ(mode(doc), fs::perms::owner_all);
  EXPECT_EQ(mode(doc + "/img"), fs::perms::owner_all);
  EXPECT_EQ(mode(doc + "/history_enc.hive"), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PathsTest, WithoutHomeTheDataDirectoryIsRelative) {
  // Passing nullptr unsets HOME for the scope.
  ScopedEnv env("HOME", nullptr);
  const fs::path previous = fs::current_path();
  // Working from root puts the relative folder inside the temporary directory. The previous
  // directory is restored right after, so other tests run from the usual place.
  fs::current_path(root.path());
  const std::string doc = runUntil(Paths::getDoc());
  fs::current_path(previous);
  EXPECT_EQ(doc, ".Quorix_data");
  EXPECT_TRUE(fs::is_directory(root / ".Quorix_data"));
}

TEST_F(PathsTest, AHomeWithoutConfigGetsOne) {
  fs::create_directories(root / "bare");
  ScopedEnv env("HOME", (root / "bare").c_str());
  EXPECT_EQ(runUntil(Paths::getDoc()), root / "bare/.config/Quorix");
  EXPECT_TRUE(fs::is_directory(root / "bare/.config/Quorix"));
}

TEST_F(PathsTest, ADataDirectoryThatCannotBeCreatedFailsWithItsPath) {
  fs::create_directories(root / "blocked");
  // A file named .config blocks creation. The error names "Creation failed" and the path it could
  // not create.
  std::ofstream(root / "blocked/.config") << "a file, not a directory";
  ScopedEnv env("HOME", (root / "blocked").c_str());
  try {
    runUntil(Paths::getDoc());
    FAIL() << "expected the creation to fail";
  } catch (const Error& error) {
    EXPECT_NE(error.message().find("Creation failed"), std::string::npos) << error.what();
    EXPECT_NE(error.message().find(root / "blocked/.config/Quorix"), std::string::npos);
  }
}

TEST_F(PathsTest, BoxFilesMoveInFromTheDocumentsDirectory) {
  // history.hive and setting_enc.hive move. notes.hive, a .bak file and a folder named like a box
  // stay where they are.
  for (const char* name : {"history.hive", "setting_enc.hive", "notes.hive", "tool.hive.bak"}) {
    std::ofstream(root / ("documents/" + std::string(name))) << name;
  }
  fs::create_directories(root / "documents/config.hive");  // a folder, not a box file
  ScopedEnv env("HOME", (root / "home").c_str());
  runUntil(Paths::getDoc());

  const fs::path doc = root / "home/.config/Quorix";
  EXPECT_TRUE(fs::exists(doc / "history.hive"));
  EXPECT_TRUE(fs::exists(doc / "setting_enc.hive"));
  EXPECT_FALSE(fs::exists(root / "documents/history.hive"));
  EXPECT_TRUE(fs::exists(root / "documents/notes.hive")) << "another program's file stays";
  EXPECT_TRUE(fs::exists(root / "documents/tool.hive.bak"));
  EXPECT_TRUE(fs::is_directory(root / "documents/config.hive"));
}

// Paths are process-wide and set once, so one test walks the whole start-up.
TEST_F(PathsTest, InitFillsEveryFieldOnceAndCreatesTheSubDirectories) {
  ScopedEnv env("HOME", (root / "home").c_str());
  // init sets the font path but creates no file there.
  runUntil(Paths::init());

  const std::string doc = root / "home/.config/Quorix";
  EXPECT_EQ(Paths::doc(), doc);
  EXPECT_EQ(Paths::bak(), doc + "/Quorix_bak.json");
  EXPECT_EQ(Paths::bakName(), "Quorix_bak.json");
  EXPECT_EQ(Paths::font(), doc + "/font.ttf");
  EXPECT_FALSE(fs::exists(Paths::font()));
  // Each sub-folder's field and directory is checked.
  const std::pair<const std::string*, const char*> dirs[] = {
      {&Paths::dl(), "dl"},       {&Paths::file(), "file"}, {&Paths::audio(), "audio"},
      {&Paths::video(), "video"}, {&Paths::img(), "img"},   {&Paths::cache(), "cache"}};
  for (const auto& [path, name] : dirs) {
    EXPECT_EQ(*path, doc + "/" + name);
    EXPECT_TRUE(fs::is_directory(*path)) << name;
  }

  // A second init throws, and its message names the 'doc' field.
  try {
    runUntil(Paths::init());
    FAIL() << "a second init must fail";
  } catch (const Error& error) {
    EXPECT_NE(error.message().find("'doc'"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tessel
