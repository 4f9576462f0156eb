/*
 * Tests writeFileBytes and readFileBytes, and the permission bits a write leaves under a umask of
 * 022. ownerOnly files end as 0600, even when the file already existed as 0644. usual files follow
 * the umask and end as 0644. Writing into a missing directory throws Error.
 */
#include "tessel/utils/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tessel/error/error.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The mask 07777 keeps the permission bits together with setuid, setgid and sticky.
unsigned modeOf(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// The process's umask for a scope.
class ScopedUmask {
 public:
  // umask returns the previous mask, which the destructor puts back.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(FileBytes, WrittenFilesAreTheOwnersAloneUnlessSavedForThePerson) {
  const ScopedUmask usualMask(022);
  testing::TempDir dir;
  const struct {
    const char* name;
    bool existedOpen;
    FileAccess access;
    unsigned mode;
  } cases[] = {
      {"new", false, FileAccess::ownerOnly, 0600},
      // A file an earlier version left open is closed when it is written again.
      {"old", true, FileAccess::ownerOnly, 0600},
      {"saved", false, FileAccess::usual, 0644},
  };
  for (const auto& each : cases) {
    const std::string path = dir / each.name;
    // The longer earlier content also shows that a rewrite truncates, since the read must return
    // just the name.
    if (each.existedOpen) {
      writeFileBytes(path, "a longer earlier content", FileAccess::usual);
      ::chmod(path.c_str(), 0644);
    }
    writeFileBytes(path, each.name, each.access);
    EXPECT_EQ(readFileBytes(path), each.name);
    EXPECT_EQ(modeOf(path), each.mode) << each.name;
  }
  // The parent directory does not exist, so the write throws.
  EXPECT_THROW(writeFileBytes(dir / "missing/file", "x"), Error);
}

}  // namespace
}  // namespace tessel
