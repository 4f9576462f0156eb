/*
 * Tests CaseInsensitiveFinder. It is built once from a needle and then asked whether, or where,
 * the needle occurs in a text regardless of case. The reference lower-cases each code point of
 * both strings with GLib and then searches exactly. Letters whose cases differ in byte length must
 * therefore match, while a one-to-many mapping such as ß against SS must not. Padding shifts each
 * text through every alignment. find returns byte spans in the original text and can resume from
 * an offset.
 */
#include "tessel/utils/case_insensitive_finder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tessel {
namespace {

// What the finder must agree with: the whole text lower-cased, then an exact search.
std::string lowered(const std::string& text) {
  std::string result;
  // Steps one code point at a time and lower-cases each alone, so no context-dependent rules
  // apply.
  for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    // Six bytes is the most g_unichar_to_utf8 writes for one character.
    char bytes[6];
    result.append(bytes, static_cast<size_t>(
                             g_unichar_to_utf8(g_unichar_tolower(g_utf8_get_char(at)), bytes)));
  }
  return result;
}

// The text placed after 0 to 40 bytes of padding, so that it meets every position of a block.
void expectEverywhere(const std::string& needle, const std::string& text, bool expected) {
  const CaseInsensitiveFinder finder(needle);
  // 41 paddings, from 0 to 40 dashes.
  for (size_t padding = 0; padding <= 40; ++padding) {
    EXPECT_EQ(finder.foundIn(std::string(padding, '-') + text), expected)
        << '"' << needle << "\" in \"" << text << "\" after " << padding;
  }
}

TEST(CaseInsensitiveFinder, FindsEveryCaseOfTheNeedle) {
  // The cases mix letters whose cases differ in byte length, a needle longer than its text, a
  // newline inside the needle, and raw byte sequences the finder must step over.
  const struct {
    const char* needle;
    const char* text;
    bool found;
  } cases[] = {
      {"hello", "well, HeLLo there", true},
      {"Hello", "help, hell", false},
      {"école", "ÉCOLE", true},
      {"ÜBER", "über uns", true},
      {"привет", "ПРИВЕТ, мир", true},
      {"ПРИВЕТ", "при вет", false},
      {"straße", "STRAẞE", true},
      {"STRASSE", "straße", false},
      {"kelvin", "\u212Aelvin", true},
      {"istanbul", "\u0130stanbul", true},
      {"😀", "a😀b", true},
      {"lo\nWO", "hello\nworld", true},
      {"hello world", "hello", false},
      {"©", "é", false},
      {"hello", "\xFF\xFEhello\xC3", true},
      {"a", "\xFF\xE0\x80", false},
  };
  for (const auto& each : cases) expectEverywhere(each.needle, each.text, each.found);
}

// Every match in turn, as byte spans of the text, each search going on from the last end.
TEST(CaseInsensitiveFinder, FindsEachMatchWhereItLies) {
  using Span = std::pair<size_t, size_t>;
  // Spans count the original bytes. In "x STRAẞE y" the capital ẞ takes three bytes where ß takes
  // two, so the match covers 2 to 10. A three-byte capital plus "elvin" likewise gives 0 to 8.
  const struct {
    const char* needle;
    std::string text;
    std::vector<Span> spans;
  } cases[] = {
      {"lo", "hello HELLO", {{3, 5}, {9, 11}}},
      {"ü", "Über über", {{0, 2}, {6, 8}}},
      {"straße", "x STRAẞE y", {{2, 10}}},
      {"kelvin", "\u212Aelvin", {{0, 8}}},
      {"aa", "aaaa", {{0, 2}, {2, 4}}},
      {"needle",
       std::string(40, '-') + "NEEDLE" + std::string(20, '-') + "needle",
       {{40, 46}, {66, 72}}},
      {"x", "none here", {}},
  };
  for (const auto& each : cases) {
    const CaseInsensitiveFinder finder(each.needle);
    std::vector<Span> found;
    // Each search resumes at the previous match's end, so matches never overlap: "aa" in "aaaa"
    // gives two spans, not three.
    for (auto match = finder.find(each.text); match; match = finder.find(each.text, match->end)) {
      found.emplace_back(match->begin, match->end);
    }
    EXPECT_EQ(found, each.spans) << '"' << each.needle << "\" in \"" << each.text << '"';
  }
}

TEST(CaseInsensitiveFinder, EmptyNeedleIsEverywhere) {
  const CaseInsensitiveFinder finder("");
  // An empty needle reports empty() and is found even in an empty text.
  EXPECT_TRUE(finder.empty());
  EXPECT_TRUE(finder.foundIn(""));
}

// Random texts over letters whose cases differ in length or map oddly, against the
// lower-cased search.
TEST(CaseInsensitiveFinder, AgreesWithLowerCasingTheText) {
  const std::vector<std::string> letters = {"a", "A", "k", "K", "\u212A", "i", "I", "\u0130",
                                            "ß", "ẞ", "п", "П", "é",      "É", "😀", " "};
  // The fixed seed 7 makes every run test the same 3000 pairs.
  std::mt19937 random(7);
  const auto word = [&](size_t most) {
    std::string text;
    for (size_t length = random() % (most + 1); length > 0; --length)
      text += letters[random() % letters.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string needle = word(3);
    const std::string text = word(40);
    // Empty needles are already covered by the test above and are skipped.
    if (needle.empty()) continue;
    const bool expected = lowered(text).find(lowered(needle)) != std::string::npos;
    EXPECT_EQ(CaseInsensitiveFinder(needle).foundIn(text), expected)
        << '"' << needle << "\" in \"" << text << '"';
  }
}

}  // namespace
}  // namespace tessel
