/*
 * Checks the helpers behind profile editing. These parse the history-length field, show an address
 * without its scheme, decide when an address needs a confirmation about "/v1", mask a key, and
 * seed a new profile from the current one and the clipboard. Each is a plain function checked
 * against a table of inputs.
 */
#include "quorix_app/core/chat/profile_edit.h"

#include <gtest/gtest.h>

namespace quorix::chat {
namespace {

// A sign and surrounding white space are accepted; fractions, an empty field, a lone or doubled
// sign, exponents, hex, non-ASCII digits and a value past 64 bits give nothing.
TEST(ProfileEdit, HistoryLengthIsAWholeNumberOrNothing) {
  const struct {
    const char* text;
    std::optional<int64_t> length;
  } cases[] = {
      {"7", 7},
      {"-1", -1},
      {"+3", 3},
      {" 12\n", 12},
      {"0", 0},
      {"3.5", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-2", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"七", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseHistoryLen(c.text), c.length) << c.text;
}

TEST(ProfileEdit, AddressesShowWithoutTheirSchemeAndAskWithoutV1) {
  EXPECT_EQ(urlWithoutScheme("https://api.openai.com/v1"), "api.openai.com/v1");
  EXPECT_EQ(urlWithoutScheme("http://127.0.0.1:8080/v1"), "127.0.0.1:8080/v1");
  // The first scheme anywhere goes, as a pasted address behind a label would show.
  EXPECT_EQ(urlWithoutScheme("proxy=https://a.b/v1"), "proxy=a.b/v1");
  EXPECT_EQ(urlWithoutScheme("api.example/v1"), "api.example/v1");

  // Only the address ending in "/v1" needs no confirmation; a trailing slash, a bare host and an
  // empty address all need one.
  EXPECT_FALSE(needsV1Confirmation("https://api.openai.com/v1"));
  EXPECT_TRUE(needsV1Confirmation("https://api.openai.com"));
  EXPECT_TRUE(needsV1Confirmation("https://api.openai.com/v1/"));
  EXPECT_TRUE(needsV1Confirmation(""));
}

TEST(ProfileEdit, TheMaskShowsNoneOfTheKey) {
  EXPECT_EQ(maskedKey(""), "");
  for (const std::string& key :
       {std::string("sk-abc"), "sk-" + std::string(200, 'x'), std::string("•")}) {
    // Every non-empty key masks the same as "sk-other", so neither its length nor its content
    // shows.
    EXPECT_EQ(maskedKey(key), maskedKey("sk-other")) << "the mask does not depend on the key";
  }
}

TEST(ProfileEdit, ANewProfileTakesAnAddressOrAKeyFromTheClipboard) {
  // The current profile has its own address and key, which the new profile must not inherit.
  const ChatConfig current = ChatConfig::defaults().copyWith(
      {.prompt = "Be brief.", .url = "https://old/v1", .key = "sk-old", .model = "m"});
  // An https address becomes the url and an "sk-" text becomes the key; a plain http address,
  // other words or an empty clipboard fill neither.
  const struct {
    std::optional<std::string> clipboard;
    std::string url;
    std::string key;
  } cases[] = {
      {"https://gateway.example/v1", "https://gateway.example/v1", ""},
      {"sk-new", "", "sk-new"},
      {"http://plain.example", "", ""},
      {"just words", "", ""},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    // The new profile takes the given id and an empty name while keeping the current prompt and
    // model.
    const ChatConfig added = newProfileFrom(current, "id2", "", c.clipboard);
    EXPECT_EQ(added.url, c.url) << c.clipboard.value_or("(none)");
    EXPECT_EQ(added.key, c.key);
    EXPECT_EQ(added.id, "id2");
    EXPECT_EQ(added.name, "");
    EXPECT_EQ(added.prompt, "Be brief.");
    EXPECT_EQ(added.model, "m");
  }
}

}  // namespace
}  // namespace quorix::chat
