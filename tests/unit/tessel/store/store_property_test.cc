/*
 * Tests typed properties over a PersistentStore's box. Each property reads one key with a default,
 * put writes it and may also stamp a last-modified key, and listenable() wakes listeners
 * registered for that key. The fixture opens the store in a temporary directory through
 * testing::openIn before each test. box() exposes the underlying key-value box, so tests can write
 * raw values or inspect the stamp. A second fixture checks that opening a store moves an older
 * unencrypted box of the same name into it.
 */
#include "tessel/store/store_property.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/store/box_x.h"
#include "tessel/store/persistent_store.h"
#include "tessel/utils/iso_time.h"

namespace tessel::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class StorePropertyTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::openIn(store, dir); }
  Box& box() { return store.box(); }
  // Waits for the put to finish, so a later fetch sees the value.
  void write(const char* key, Value value) { runUntil(box().put(key, std::move(value))); }

  TempDir dir;
  PersistentStore store{"props"};
};

TEST_F(StorePropertyTest, ValuesOfAnotherTypeReadAsTheDefault) {
  // Each raw value's type differs from the property's: a text or a null read as a bool, and 2.5
  // read as an int64. fetch returns the default instead of converting.
  write("flag", "yes");
  write("nullFlag", nullptr);
  write("count", 2.5);
  EXPECT_EQ(store.property("flag", true).fetch(), true);
  EXPECT_EQ(store.property("nullFlag", false).fetch(), false);
  EXPECT_EQ(store.property<int64_t>("count", 4).fetch(), 4);
  EXPECT_EQ(store.property<int64_t>("missing", 9).fetch(), 9);
  // Nothing is rewritten.
  EXPECT_EQ(*box().get("flag"), Value("yes"));
}

TEST_F(StorePropertyTest, ListsWithAnElementOfAnotherTypeReadAsTheDefault) {
  const std::vector<std::string> fallback{"d"};
  write("mixed", List{Value(1), Value("a")});
  write("text", "a");
  write("good", List{Value("a"), Value("b")});
  // One non-string element makes the whole list read as the default, and so does a bare text where
  // a list is expected.
  EXPECT_EQ(store.listProperty<std::string>("mixed", fallback).fetch(), fallback);
  EXPECT_EQ(store.listProperty<std::string>("text", fallback).fetch(), fallback);
  EXPECT_EQ(store.listProperty<std::string>("good", fallback).fetch(),
            (std::vector<std::string>{"a", "b"}));
  // property with a vector type follows the same rule.
  EXPECT_EQ(store.property<std::vector<std::string>>("mixed", {}).fetch(),
            std::vector<std::string>{});
}

TEST_F(StorePropertyTest, PutReadsBackAtOnceAndStampsOnlyWhenAsked) {
  auto stamped = store.property<std::string>("a", "");
  auto quiet = store.property<std::string>("b", "", false);
  // The put is not awaited yet, but fetch already returns the new value. The quiet property, made
  // with false, never writes the stamp key.
  Task<void> written = quiet.put("x");
  EXPECT_EQ(quiet.fetch(), "x");
  EXPECT_EQ(box().get(kLastModifiedKey), nullptr);
  runUntil(std::move(written));

  // before is taken ahead of the stamped put, so the stamp can be no earlier than it.
  const int64_t before = nowMillis();
  runUntil(stamped.put("y"));
  EXPECT_GE(box().get(kLastModifiedKey)->as<int64_t>(), before);

  // Closing and reopening under the same name shows that both writes reached the disk.
  box().close();
  PersistentStore reopened("props");
  testing::openIn(reopened, dir);
  EXPECT_EQ(reopened.property<std::string>("b", "").fetch(), "x");
  EXPECT_EQ(reopened.property<std::string>("a", "").fetch(), "y");
}

TEST_F(StorePropertyTest, ListenersHearOnlyTheirKeyInOrderUntilRemoved) {
  auto property = store.property<int64_t>("watched", 0);
  auto listenable = property.listenable();
  std::vector<std::string> calls;
  auto first = RNode::listener([&] { calls.push_back("first"); });
  auto second = RNode::listener([&] { calls.push_back("second"); });
  listenable->addListener(first);
  listenable->addListener(second);
  // The expectation right after the two spawns shows the listeners ran before spawn returned. The
  // put on "other" calls neither listener.
  spawn(property.put(1));
  spawn(store.property<int64_t>("other", 0).put(1));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(listenable->value(), 1);

  // A listener added twice is called twice, and removed one registration at a time.
  listenable->addListener(first);
  spawn(property.put(2));
  // first was registered twice, so put(2) calls first, then second, then first again, in
  // registration order.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first", "second", "first"}));
  listenable->removeListener(first);
  listenable->removeListener(first);
  listenable->removeListener(second);
  // watching turns false only after every registration is removed, which takes three removals
  // here.
  EXPECT_FALSE(listenable->watching());
  calls.clear();
  spawn(property.put(3));
  EXPECT_TRUE(calls.empty());
}

TEST_F(StorePropertyTest, ANeverStampedBoxIsOlderThanAnyStampAndStaysUnstamped) {
  // A box never stamped reports 0, and reading the stamp does not create the key.
  EXPECT_EQ(lastModified(box()), 0);
  EXPECT_FALSE(box().containsKey(kLastModifiedKey));

  write("k", 1);
  runUntil(updateLastModified(box()));
  EXPECT_GT(lastModified(box()), 0);
  // With false, toJson leaves out the stamp key. The default output includes it, which gives two
  // entries.
  EXPECT_EQ(toJson(box(), false), (Map{{"k", Value(1)}}));
  EXPECT_EQ(toJson(box()).size(), 2u);
}

TEST_F(StorePropertyTest, PropertiesOfAStoreNotYetOpenAreAnError) {
  PersistentStore closed("closed");
  // property throws Error while the store has not been opened.
  EXPECT_THROW(closed.property("x", true), Error);
}

class MigrationTest : public ::testing::Test {
 protected:
  // Writes an unencrypted box of an earlier version.
  void writeLegacy(const Map& entries) {
    // Box::open with a null last argument writes the legacy file that the migration looks for as
    // history.hive.
    auto legacy = runUntil(Box::open("history", dir.path().string(), nullptr));
    // The puts are only spawned. flush waits for them before the box is closed.
    for (const auto& [key, value] : entries) spawn(legacy->put(key, value));
    runUntil(legacy->flush());
    legacy->close();
  }
  TempDir dir;
};

TEST_F(MigrationTest, AnUnencryptedBoxMovesIntoTheEncryptedOneWithItsStamp) {
  // "_sbi_lastModified" holds the legacy stamp, which lastModified must report after the move.
  writeLegacy({{"chat1", Value("one")}, {"_sbi_lastModified", Value(int64_t{1234})}});
  PersistentStore store("history");
  testing::openIn(store, dir);
  EXPECT_EQ(*store.box().get("chat1"), Value("one"));
  EXPECT_EQ(lastModified(store.box()), 1234);
  // After a successful move the legacy file is deleted.
  EXPECT_FALSE(fs::exists(dir / "history.hive"));

  store.box().close();
  PersistentStore reopened("history");
  testing::openIn(reopened, dir);
  EXPECT_EQ(*reopened.box().get("chat1"), Value("one"));
}

TEST_F(MigrationTest, AFailedMigrationKeepsTheOldFileForTheNextStart) {
  fs::create_directories(dir.path());
  // A file that is not a database makes the migration fail. The store then opens empty and the
  // file stays for a later attempt.
  std::ofstream(dir / "history.hive") << "not a database at all, just some text";
  PersistentStore store("history");
  testing::openIn(store, dir);
  EXPECT_TRUE(store.box().entries().empty());
  EXPECT_TRUE(fs::exists(dir / "history.hive"));
}

}  // namespace
}  // namespace tessel::store
