/*
 * Table-driven checks for the text and path helpers. Each case feeds one input to a helper and
 * compares the exact result, with the input streamed into the failure message. The path cases pin
 * down how untrusted names are kept inside a folder, and the text cases pin down joining, masking
 * and byte limits.
 */
#include <gtest/gtest.h>

#include "tessel/utils/strings.h"

namespace tessel {
namespace {

// Exactly one slash ends up between the parts: a trailing slash on the base is not doubled, and an
// empty base yields "/x".
TEST(JoinPath, AddsOneSeparator) {
  const struct {
    const char* base;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/home/ann", ".config", "/home/ann/.config"},
      {"/home/ann/", ".config", "/home/ann/.config"},
      {"", "x", "/x"},
      {"/", "tmp", "/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinPath(c.base, c.name), c.joined) << c.base;
}

// Only the last part of the name is kept, split on both / and \. The result is nullopt when that
// part is empty, "." or "..", starts with a dot, or the name holds a NUL. "../../.bashrc" fails
// because its last part is hidden.
TEST(PlainFileName, KeepsEveryNameInsideItsDirectory) {
  using namespace std::string_literals;
  const struct {
    std::string name;
    std::optional<std::string> joined;
  } cases[] = {
      {"cat.png", "/data/img/cat.png"},
      {"photo.final.JPG", "/data/img/photo.final.JPG"},
      {"../../.bashrc", std::nullopt},
      {"../../etc/passwd", "/data/img/passwd"},
      {"/etc/passwd", "/data/img/passwd"},
      {"..\\..\\boot.ini", "/data/img/boot.ini"},
      {"sub/dir/clip.ogg", "/data/img/clip.ogg"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"img/..", std::nullopt},
      {".hidden", std::nullopt},
      {"", std::nullopt},
      {"dir/", std::nullopt},
      {"a\\", std::nullopt},
      {"evil.png\0.sh"s, std::nullopt},
      {"\0"s, std::nullopt},
      {"file name with spaces.ogg", "/data/img/file name with spaces.ogg"},
  };
  // Each case runs with and without a trailing slash on the folder, and both must agree.
  for (const auto& c : cases) {
    EXPECT_EQ(joinPlainName("/data/img", c.name), c.joined) << c.name;
    EXPECT_EQ(joinPlainName("/data/img/", c.name), c.joined) << c.name;
  }
}

TEST(Join, SeparatesItems) {
  EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(join(std::vector<std::string>{"one", "two"}, ", "), "one, two");
}

// The output always starts with the same eight bullets, whatever the secret's length. The
// four-character tail appears for the 19-character key but not for the 14-character one.
TEST(MaskSecret, HidesTheLengthAndShowsAtMostAShortTail) {
  const std::string dots = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  const struct {
    const char* secret;
    size_t shownTail;
    std::string masked;
  } cases[] = {
      {"sk-abcdefghijklmnop", 0, dots},
      {"sk-abcdefghijklmnop", 4, dots + "mnop"},
      {"sk-abcdefghijk", 4, dots},
      {"ab", 4, dots},
      {"", 4, dots},
  };
  for (const auto& c : cases) EXPECT_EQ(maskSecret(c.secret, c.shownTail), c.masked) << c.secret;
}

// In "../../x" only the leading dot and the slashes turn into underscores, giving "_._.._x". NUL,
// newline and DEL also become underscores, and non-ASCII text is kept.
TEST(SafeFileName, KeepsANameInsideItsFolder) {
  const struct {
    std::string name;
    size_t maxBytes;
    std::string safe;
  } cases[] = {
      {"Trip", 200, "Trip"},
      {"../../x", 200, "_._.._x"},
      {".hidden", 200, "_hidden"},
      {std::string("a\0b\nc\x7f", 6), 200, "a_b_c_"},
      {"Reise nach Köln", 200, "Reise nach Köln"},
      {"aaaa", 3, "aaa"},
      // Ö is two bytes; a cut inside it drops the whole character.
      {"aaÖ", 3, "aa"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeFileName(c.name, c.maxBytes), c.safe) << c.name;
}

}  // namespace
}  // namespace tessel
