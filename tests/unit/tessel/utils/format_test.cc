/*
 * Tests the formatting helpers for byte sizes, ARGB colours, first letters, file names and file
 * URLs. It also tests platform::launch, which gets a fake URL opener through Ports. The opener is
 * removed afterwards so that later tests do not see it.
 */
#include "tessel/utils/format.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_ports.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/launch.h"
#include "tessel/platform/ports.h"

namespace tessel {
namespace {

TEST(Format, Bytes2StrPicksTheUnitThatKeepsTheNumberAboveOne) {
  // The unit steps up only once the value exceeds 1024, so 1024 stays "1024 B", 1025 gives "1 KB"
  // and 1536 gives "1.5 KB". At most one decimal is kept. TB is the top unit: 1e18 / 1024^4 ≈
  // 909494.7.
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1024, "1024 B"},
      {1025, "1 KB"},
      {1536, "1.5 KB"},
      {10485761, "10 MB"},
      {3.5 * 1024 * 1024 * 1024, "3.5 GB"},
      {1e18, "909494.7 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes2Str(c.bytes), c.text) << c.bytes;
}

TEST(Format, ColoursToAndFromHex) {
  // toHex drops the alpha byte and writes six lowercase digits.
  EXPECT_EQ(toHex(0xFF336699), "#336699");
  EXPECT_EQ(toHex(0x00000A0B), "#000a0b");

  const struct {
    const char* code;
    std::optional<uint32_t> colour;
  } cases[] = {
      {"#336699", 0xFF336699},   {"336699", 0xFF336699},     {"##33#6699", 0xFF336699},
      {"#80336699", 0x80336699}, {"zz", std::nullopt},       {"#33 66 99", std::nullopt},
      {"-336699", std::nullopt}, {"0x336699", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hexToColor(c.code), c.colour) << c.code;
}

TEST(Format, TypedColourCodesNeedSixDigits) {
  const struct {
    const char* code;
    std::optional<uint32_t> colour;
  } cases[] = {
      {"#8b2252", 0xFF8B2252},     {"8B2252", 0xFF8B2252},    {"##8b2252", 0xFF8B2252},
      {"", std::nullopt},          {"#", std::nullopt},       {"#12", std::nullopt},
      {"#80336699", std::nullopt}, {"#33669z", std::nullopt}, {"#33 669", std::nullopt},
      {"#3366é", std::nullopt},    {"#33#669", std::nullopt}, {"+33669", std::nullopt},
  };
  // rgbCodeToColor is stricter: it skips only leading '#' marks, needs exactly six hex digits and
  // takes no alpha.
  for (const auto& c : cases) EXPECT_EQ(rgbCodeToColor(c.code), c.colour) << c.code;
  // A 100000-character code is refused.
  EXPECT_EQ(rgbCodeToColor(std::string(100000, 'f')), std::nullopt);
}

TEST(Format, TextHelpers) {
  EXPECT_EQ(upperFirst("abc"), "Abc");
  // A non-ASCII first letter is left unchanged.
  EXPECT_EQ(upperFirst("éa"), "éa");
  EXPECT_EQ(upperFirst("Abc"), "Abc");
  EXPECT_EQ(upperFirst(""), "");

  EXPECT_EQ(getFileName("/home/ann/pic.png"), "pic.png");
  EXPECT_EQ(getFileName("pic.png"), "pic.png");
  // A path ending in '/' gives an empty name, while an empty path gives nullopt.
  EXPECT_EQ(getFileName("/home/ann/"), "");
  EXPECT_EQ(getFileName(""), std::nullopt);

  EXPECT_TRUE(isFileUrl("file:///tmp/a.png"));
  EXPECT_TRUE(isFileUrl("/tmp/a.png"));
  EXPECT_FALSE(isFileUrl("https://example.org/a.png"));
  // Only file: URLs and absolute paths count, not relative paths or web addresses.
  EXPECT_FALSE(isFileUrl("tmp/a.png"));
}

TEST(Launch, HandsAddressesToTheDesktopAndRefusesEmptyOnes) {
  auto opener = std::make_shared<testing::FakeUrlOpener>();
  platform::Ports::provide<platform::UrlOpener>(opener);
  // An empty address gives false, and the opener records only the non-empty one.
  EXPECT_FALSE(runUntil(platform::launch("")));
  EXPECT_TRUE(runUntil(platform::launch("https://example.org")));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.org"});
  platform::Ports::remove<platform::UrlOpener>();
}

}  // namespace
}  // namespace tessel
