/*
 * Checks the helpers that close files and folders to other users. Each test builds a throwaway
 * tree, calls a helper, then reads the permission bits back from disk. restrictToOwner must narrow
 * a whole tree without following links, PrivateTempDir must make a unique 0700 folder that is
 * removed with its contents, and createPrivateDirectory must report whether it made the folder.
 * Each test also checks that a bad path throws Error.
 */
#include "tessel/utils/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "tessel/error/error.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// lstat reads a symlink's own bits instead of its target's. The 07777 mask drops the file-type
// bits, so a regular file with st_mode 0100644 yields 0644.
unsigned modeOf(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// The file's own name is written as its content. chmod runs after creation so the requested mode
// is set exactly rather than filtered through the umask.
void makeFile(const fs::path& path, unsigned mode) {
  std::ofstream(path) << path.filename().string();
  ::chmod(path.c_str(), mode);
}

TEST(PrivateFiles, RestrictingTakesOthersAccessFromTheWholeTreeButNotThroughLinks) {
  TempDir root;
  const fs::path data = root.path() / "data";
  fs::create_directories(data / "img/thumbs");
  ::chmod(data.c_str(), 0755);
  ::chmod((data / "img").c_str(), 0775);
  makeFile(data / "history_enc.hive", 0644);
  makeFile(data / "img/a.jpg", 0664);
  makeFile(data / "img/thumbs/b.jpg", 0604);
  makeFile(data / "mine.txt", 0400);
  makeFile(root.path() / "outside.txt", 0644);
  fs::create_symlink(root.path() / "outside.txt", data / "link.txt");

  // Group and other bits are cleared and the owner's bits kept, so 0755 becomes 0700 and 0604
  // becomes 0600. The outside file, reached only through link.txt, must keep 0644.
  restrictToOwner(data.string());

  const struct {
    fs::path path;
    unsigned mode;
  } expected[] = {
      {data, 0700},
      {data / "img", 0700},
      {data / "img/thumbs", 0700},
      {data / "history_enc.hive", 0600},
      {data / "img/a.jpg", 0600},
      {data / "img/thumbs/b.jpg", 0600},
      // Only access is taken away, none is given.
      {data / "mine.txt", 0400},
      {root.path() / "outside.txt", 0644},
  };
  for (const auto& each : expected) {
    EXPECT_EQ(modeOf(each.path), each.mode) << each.path;
  }
  EXPECT_THROW(restrictToOwner((root.path() / "missing").string()), Error);
}

TEST(PrivateFiles, ATemporaryFolderIsUniqueClosedToOthersAndRemovedWithItsContents) {
  TempDir parent;
  fs::path first;
  {
    const PrivateTempDir folder(parent.path().string());
    // A second folder in the same parent shows that names do not collide.
    const PrivateTempDir second(parent.path().string());
    first = folder.path();
    EXPECT_EQ(first.parent_path(), parent.path());
    EXPECT_NE(folder.path(), second.path());
    EXPECT_EQ(modeOf(first), 0700u);
    fs::create_directories(first / "inner");
    makeFile(first / "inner/picture.jpg", 0600);
  }
  // Leaving the scope deletes the folder even with a nested file inside it. The empty parent shows
  // the second folder went too.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::is_empty(parent.path()));
  EXPECT_THROW(PrivateTempDir((parent.path() / "missing").string()), Error);
}

TEST(PrivateFiles, APrivateDirectoryIsMadeOnceForItsOwnerAlone) {
  TempDir root;
  const fs::path made = root.path() / "made";
  // The call returns true only when it made the directory and false when one already exists there.
  // A plain file at the path throws Error instead.
  EXPECT_TRUE(createPrivateDirectory(made.string()));
  EXPECT_EQ(modeOf(made), 0700u);
  EXPECT_FALSE(createPrivateDirectory(made.string()));
  makeFile(root.path() / "file", 0600);
  EXPECT_THROW(createPrivateDirectory((root.path() / "file").string()), Error);
}

}  // namespace
}  // namespace tessel
