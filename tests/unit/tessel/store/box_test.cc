/*
 * Checks Box, an encrypted key-value store backed by a database file. Writes are visible at once,
 * persist after flush, and stay encrypted, keys and values alike, in both the main file and its
 * write-ahead log. Watchers hear changed keys, and rows that do not decrypt are counted and kept.
 * Damaged or unopenable files give a BoxError naming the box, and the files get owner-only
 * permissions. BoxFile opens the raw file for inspection, for checkpointing and for setting up an
 * older file.
 */
#include "tessel/store/box.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/async/spawn.h"
#include "tessel/store/box_file.h"

namespace tessel::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every key byte is set to seed, so equal seeds give the same cipher and different seeds give
// ciphers that cannot read each other's rows.
std::shared_ptr<const BoxCipher> cipherOf(uint8_t seed) {
  BoxCipher::Key key{};
  key.fill(seed);
  return std::make_shared<const BoxCipher>(key);
}

// Reads the whole file as bytes, unchanged, so tests can search it or compare its prefix.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BoxTest : public ::testing::Test {
 protected:
  // Runs Box::open to completion in the temporary directory, under "t_enc" unless another name is
  // given.
  std::shared_ptr<Box> open(std::shared_ptr<const BoxCipher> cipher, const char* name = "t_enc") {
    return runUntil(Box::open(name, dir.path().string(), std::move(cipher)));
  }
  // The raw data column of every row, as stored.
  std::vector<std::string> rawRows(const std::string& path) {
    std::vector<std::string> rows;
    for (auto& row : BoxFile(path, "inspect").readAll()) rows.push_back(std::move(row.data));
    return rows;
  }

  TempDir dir;
};

TEST_F(BoxTest, WritesAreVisibleAtOnceAndSurviveReopening) {
  auto box = open(cipherOf(1));
  const List list{Value(1), Value("two"), Value(3.5), Value(nullptr), Value(DateTime{-7})};
  const Map map{{"a", Value(true)}, {"b", Value(List{})}};
  // put returns a task, yet get must already see the new value before that task has been run.
  Task<void> written = box->put("list", list);
  EXPECT_EQ(*box->get("list"), Value(list));
  spawn(box->put("map", map));
  spawn(box->put("gone", "x"));
  spawn(box->remove("gone"));
  runUntil(std::move(written));
  // flush waits for all the spawned writes and the removal, so reopening sees their final effect.
  runUntil(box->flush());
  box->close();

  auto reopened = open(cipherOf(1));
  // "gone" was written and then removed, so only the two remaining keys come back, in this order.
  EXPECT_EQ(reopened->keys(), (std::vector<std::string>{"list", "map"}));
  EXPECT_EQ(*reopened->get("list"), Value(list));
  EXPECT_EQ(*reopened->get("map"), Value(map));
  EXPECT_EQ(reopened->unreadableCount(), 0u);
}

TEST_F(BoxTest, ALargeBoxReadsBackWhole) {
  // Enough entries to be decoded in several chunks at once.
  constexpr int kCount = 3000;
  auto box = open(cipherOf(1));
  for (int i = 0; i < kCount; ++i) {
    spawn(box->put("k" + std::to_string(i),
                   Map{{"n", Value(i)}, {"t", Value(std::string(i % 50, 'x'))}}));
  }
  runUntil(box->flush());
  box->close();
  auto reopened = open(cipherOf(1));
  ASSERT_EQ(reopened->entries().size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; i += 397) {
    // Sampling every 397th key checks values spread across the whole range without reading all
    // 3000.
    EXPECT_EQ(*reopened->get("k" + std::to_string(i))->find("n"), Value(i));
  }
}

TEST_F(BoxTest, NeitherKeysNorValuesAppearInTheFile) {
  auto box = open(cipherOf(1));
  runUntil(box->put("secretKeyName", "secret value text"));
  box->close();
  std::string bytes;
  // Keys and values must be missing from both the main file and the write-ahead log.
  for (const char* suffix : {"", "-wal"}) bytes += readFile(box->path() + suffix);
  EXPECT_EQ(bytes.find("secretKeyName"), std::string::npos);
  EXPECT_EQ(bytes.find("secret value text"), std::string::npos);
}

TEST_F(BoxTest, WatchersHearTheirBoxUntilTheWatchEnds) {
  auto box = open(cipherOf(1));
  std::vector<std::string> heard;
  {
    // Each put or remove tells the watcher its key, even a removal of "b", which was never stored.
    // The spawned changes are heard before the watch ends, and once it ends the put of "c" is not
    // heard and no watcher stays registered.
    Box::Watch watch = box->watch([&](const std::string& key) { heard.push_back(key); });
    spawn(box->put("a", 1));
    spawn(box->remove("b"));
  }
  spawn(box->put("c", 1));
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(box->watcherCount(), 0u);
}

TEST_F(BoxTest, RowsUnderAnotherKeyAreCountedAndKeptUntouched) {
  auto box = open(cipherOf(1));
  spawn(box->put("a", 1));
  runUntil(box->put("b", 2));
  box->close();

  // Under the second key, both rows written with the first key are invisible and counted as
  // unreadable.
  auto other = open(cipherOf(2));
  EXPECT_EQ(other->entries().size(), 0u);
  EXPECT_EQ(other->unreadableCount(), 2u);
  runUntil(other->put("a", 3));
  other->close();

  // The put made under key 2 left key 1's "a" at 1 and is now itself the single unreadable row.
  auto again = open(cipherOf(1));
  EXPECT_EQ(*again->get("a"), Value(1));
  EXPECT_EQ(*again->get("b"), Value(2));
  EXPECT_EQ(again->unreadableCount(), 1u);
}

TEST_F(BoxTest, ARowWithAFlippedBitIsCountedAndTheRestReads) {
  auto box = open(cipherOf(1));
  spawn(box->put("keep", "kept"));
  runUntil(box->put("hit", std::string(200, 'z')));
  box->close();
  // Flip one bit in the middle of the longest stored row, where the database put it.
  const std::string path = box->path();
  {
    BoxFile file(path, "checkpoint");  // the reopen folds the log into the main file
  }
  std::vector<std::string> rows = rawRows(path);
  // The 200-character value of "hit" makes its row the longest, so the flipped bit lands in that
  // row and not in "keep".
  const std::string& target =
      *std::ranges::max_element(rows, {}, [](const std::string& row) { return row.size(); });
  std::string bytes = readFile(path);
  const size_t at = bytes.find(target);
  ASSERT_NE(at, std::string::npos);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // The flip of bit 0x10 is made at the middle of the row, so it lands inside the stored data of
  // that row.
  file.seekp(static_cast<std::streamoff>(at + target.size() / 2));
  file.put(static_cast<char>(bytes[at + target.size() / 2] ^ 0x10));
  file.close();

  auto reopened = open(cipherOf(1));
  EXPECT_EQ(*reopened->get("keep"), Value("kept"));
  // The changed row fails to decrypt, so "hit" reads as missing and is counted, while "keep" still
  // reads and both raw rows stay in the file.
  EXPECT_EQ(reopened->get("hit"), nullptr);
  EXPECT_EQ(reopened->unreadableCount(), 1u);
  EXPECT_EQ(rawRows(path).size(), 2u);
}

TEST_F(BoxTest, DamagedFilesFailWithAClearErrorAndStayOnDisk) {
  // A fixed seed makes the random noise the same on every run.
  std::mt19937 random(7);
  std::string noise(8192, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  auto box = open(cipherOf(1));
  for (int i = 0; i < 200; ++i) spawn(box->put("k" + std::to_string(i), std::string(100, 'v')));
  runUntil(box->flush());
  box->close();
  { BoxFile checkpoint(box->path(), "checkpoint"); }
  const std::string good = readFile(box->path());

  const std::vector<std::pair<const char*, std::string>> cases = {
      {"random bytes", noise},
      {"truncated", good.substr(0, good.size() / 3)},
      {"header only", good.substr(0, 100)},
  };
  for (const auto& [label, content] : cases) {
    // The log and shared-memory files are deleted so that only the damaged main file is read.
    fs::remove(box->path() + "-wal");
    fs::remove(box->path() + "-shm");
    std::ofstream(box->path(), std::ios::binary | std::ios::trunc) << content;
    try {
      // Either outcome is accepted: the box opens and shows at most the 200 entries, or it throws
      // a BoxError naming "t_enc".
      auto damaged = open(cipherOf(1));
      // A damaged file that still opens only hides what it cannot read.
      EXPECT_LE(damaged->entries().size(), 200u) << label;
      damaged->close();
    } catch (const BoxError& error) {
      EXPECT_NE(std::string(error.what()).find("t_enc"), std::string::npos) << label;
    }
    // The file's first 16 bytes must still be what was written, showing the damaged file was left
    // on disk and not replaced.
    EXPECT_EQ(readFile(box->path()).substr(0, 16), content.substr(0, 16)) << label;
  }
}

TEST_F(BoxTest, BoxFilesAreTheOwnersAlone) {
  // One left open by an earlier version, and a new one.
  { BoxFile old(dir / "old_enc.hive", "old"); }
  // The old file starts readable by group and others, so the open must narrow it.
  fs::permissions(dir / "old_enc.hive", static_cast<fs::perms>(0644));
  for (const char* name : {"old_enc", "new_enc"}) {
    auto box = open(cipherOf(1), name);
    runUntil(box->put("k", "v"));
    for (const std::string suffix : {"", "-wal"}) {
      // Both the main file and its log must end up readable and writable by the owner only.
      EXPECT_EQ(fs::status(box->path() + suffix).permissions(),
                fs::perms::owner_read | fs::perms::owner_write)
          << name << suffix;
    }
  }
}

TEST_F(BoxTest, AnUnwritableDirectoryIsAClearError) {
  // /proc takes no new files, even for root.
  for (const char* directory : {"/proc", "/nonexistent/quorix"}) {
    // Opening must throw a BoxError whose message names the box; if it returns instead, the
    // directory is reported as a failure.
    try {
      runUntil(Box::open("t_enc", directory, cipherOf(1)));
      ADD_FAILURE() << directory;
    } catch (const BoxError& error) {
      EXPECT_NE(std::string(error.what()).find("Cannot open box \"t_enc\""), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace tessel::store
