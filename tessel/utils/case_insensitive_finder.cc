/*
 * Searches text for a needle without lower-casing the text. The constructor lowers the needle into
 * code points, and chooseAnchors picks a run of needle characters whose every case has one byte
 * length, plus the two rarest byte positions in that run. find tests 16 run starts at once with
 * SSE2 against those two ByteSets. matchAt then decodes forward through the run and the rest of
 * the needle, and backward through the characters before the run. All state is set in the
 * constructor and only read afterwards.
 */
#include "tessel/utils/case_insensitive_finder.h"

#include <glib.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace tessel {
namespace {

constexpr char32_t invalidChar = 0xFFFFFFFF;

char32_t lowerChar(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return g_unichar_tolower(c);
}

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

struct Decoded {
  char32_t c;
  size_t length;
};

// The character at `at`; a byte that starts no valid sequence reads as one invalid
// character, which matches nothing.
Decoded decodeAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t index) { return static_cast<uint8_t>(text[index]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t c = 0;
  // Example: "é" is C3 A9, giving c = 0x03 here, then (0x03 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return {invalidChar, 1};
  }
  // A sequence cut off by the end of the text reads as one invalid byte, so decoding never reads
  // past the end.
  if (text.size() - at < length) return {invalidChar, 1};
  for (size_t index = at + 1; index < at + length; ++index) {
    if (!isContinuation(byte(index))) return {invalidChar, 1};
    c = (c << 6) | (byte(index) & 0x3F);
  }
  return {c, length};
}

bool lowersTo(Decoded decoded, char32_t lower) {
  return decoded.c != invalidChar && lowerChar(decoded.c) == lower;
}

std::string utf8(char32_t c) {
  char bytes[6];
  return std::string(bytes, static_cast<size_t>(g_unichar_to_utf8(c, bytes)));
}

// The characters that lower-case to another, by their lower case. Past U+1FFFF no character
// has a case.
const std::unordered_map<char32_t, std::vector<char32_t>>& upperForms() {
  // Built once, on first use, by lower-casing every code point outside the surrogates. For
  // example, 'k' collects both 'K' and the Kelvin sign U+212A, whose UTF-8 form is three bytes
  // long.
  static const auto forms = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> byLower;
    for (char32_t c = 0; c < 0x20000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (const char32_t lower = lowerChar(c); lower != c) byLower[lower].push_back(c);
    }
    return byLower;
  }();
  return forms;
}

// Every character that lower-cases to `lower`, in UTF-8.
std::vector<std::string> casesOf(char32_t lower) {
  std::vector<std::string> cases{utf8(lower)};
  if (const auto found = upperForms().find(lower); found != upperForms().end()) {
    for (const char32_t c : found->second) cases.push_back(utf8(c));
  }
  return cases;
}

// How often a byte turns up in chat text, roughly: the rarer, the better it filters.
int commonness(uint8_t byte) {
  constexpr std::string_view byFrequency = " etaoinsrhldcumfpgwybvkxjqz";
  // Higher means more common: 'e' scores 97, 'E' 97 / 4 = 24, 'z' 22 and a digit 15.
  if (byte >= 'A' && byte <= 'Z') return commonness(byte | 0x20) / 4;
  if (const size_t rank = byFrequency.find(static_cast<char>(byte)); rank != byFrequency.npos) {
    return 100 - 3 * static_cast<int>(rank);
  }
  if (byte >= 0xC2 && byte <= 0xF4) return 90;  // leads every non-ASCII character
  if (byte >= 0x80) return 30;
  if (byte == '\n' || byte == '.' || byte == ',') return 40;
  return 15;
}

}  // namespace

// g_utf8_make_valid replaces invalid bytes, so every needle character is a real code point, and
// each is lowered on its own. An empty result leaves no anchors, which find handles before
// touching them.
CaseInsensitiveFinder::CaseInsensitiveFinder(std::string_view needle) {
  const std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(needle.data(), static_cast<gssize>(needle.size())), &g_free);
  const std::string_view text(valid.get());
  for (size_t at = 0; at < text.size();) {
    const Decoded decoded = decodeAt(text, at);
    needle_.push_back(lowerChar(decoded.c));
    at += decoded.length;
  }
  if (!needle_.empty()) chooseAnchors();
}

void CaseInsensitiveFinder::chooseAnchors() {
  std::vector<std::vector<std::string>> cases;
  for (const char32_t c : needle_) cases.push_back(casesOf(c));
  const auto fixedLength = [&](size_t index) {
    return std::ranges::all_of(cases[index], [&](const std::string& each) {
      return each.size() == cases[index].front().size();
    });
  };
  // The longest run of such characters; without one, the first character's first byte.
  size_t runEnd = 0;
  // A run replaces the current one only when it is strictly longer, so ties keep the earliest. For
  // "kaz", 'k' is not fixed (its cases take one or three bytes), so the run is "az", with
  // runFirst_ 1 and runBytes_ 2.
  for (size_t first = 0; first < needle_.size();) {
    size_t end = first;
    while (end < needle_.size() && fixedLength(end)) ++end;
    if (end - first > runEnd - runFirst_) {
      runFirst_ = first;
      runEnd = end;
    }
    first = std::max(end, first + 1);
  }
  // Collects the distinct byte each case has at one position and scores the set as the sum of
  // their commonness, so sets with more variants rank as commoner. Two bytes one bit apart, such
  // as 'a' 0x61 and 'A' 0x41, fold into 0x61 with fold 0x20, so one comparison covers both.
  const auto byteSet = [&](size_t index, size_t byteInChar, size_t offset) {
    ByteSet set{.offset = offset};
    for (const std::string& each : cases[index]) {
      const auto byte = static_cast<uint8_t>(each[byteInChar]);
      if (std::ranges::find(set.bytes, byte) == set.bytes.end()) set.bytes.push_back(byte);
    }
    int score = 0;
    for (const uint8_t byte : set.bytes) score += commonness(byte);
    if (set.bytes.size() == 2 &&
        std::has_single_bit(static_cast<unsigned>(set.bytes[0] ^ set.bytes[1]))) {
      set.fold = set.bytes[0] ^ set.bytes[1];
      set.bytes = {static_cast<uint8_t>(set.bytes[0] | set.fold)};
    }
    set.foldLane = _mm_set1_epi8(static_cast<char>(set.fold));
    for (const uint8_t byte : set.bytes)
      set.byteLanes.push_back(_mm_set1_epi8(static_cast<char>(byte)));
    return std::pair{score, set};
  };
  std::vector<std::pair<int, ByteSet>> candidates;
  // With no fixed-length character, the anchor is the first byte of character 0 in all its cases,
  // and runBytes_ is its shortest encoding, so the scan still reaches a start where only the
  // shortest form fits.
  if (runEnd == runFirst_) {
    runBytes_ = std::ranges::min(cases[0], {}, &std::string::size).size();
    candidates.push_back(byteSet(0, 0, 0));
  } else {
    for (size_t index = runFirst_; index < runEnd; ++index) {
      const size_t length = cases[index].front().size();
      for (size_t byte = 0; byte < length; ++byte) {
        candidates.push_back(byteSet(index, byte, runBytes_ + byte));
      }
      runBytes_ += length;
    }
  }
  // Lowest score comes first, and ties keep needle order: for "kaz", 'z' (22 + 5 = 27) beats 'a'
  // (91 + 22 = 113). A single candidate fills both anchors.
  std::ranges::stable_sort(candidates, {}, &std::pair<int, ByteSet>::first);
  anchors_ = {candidates.front().second,
              candidates[std::min<size_t>(1, candidates.size() - 1)].second};
}

bool CaseInsensitiveFinder::ByteSet::contains(uint8_t byte) const {
  return std::ranges::find(bytes, static_cast<uint8_t>(byte | fold)) != bytes.end();
}

// Reads 16 bytes from block + offset, ORs in the fold and compares them with each byte lane;
// movemask packs the result into one bit per byte.
unsigned CaseInsensitiveFinder::ByteSet::matchesIn(const uint8_t* block) const {
  const __m128i folded =
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset)), foldLane);
  __m128i hits = _mm_cmpeq_epi8(folded, byteLanes.front());
  for (size_t index = 1; index < byteLanes.size(); ++index) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(folded, byteLanes[index]));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// Checks the needle forward from runFirst_, then walks back one character for each earlier needle
// character, stepping over at most three continuation bytes to find where it starts.
std::optional<CaseInsensitiveFinder::Match> CaseInsensitiveFinder::matchAt(std::string_view text,
                                                                           size_t runStart) const {
  size_t at = runStart;
  for (size_t index = runFirst_; index < needle_.size(); ++index) {
    if (at >= text.size()) return std::nullopt;
    const Decoded decoded = decodeAt(text, at);
    if (!lowersTo(decoded, needle_[index])) return std::nullopt;
    at += decoded.length;
  }
  const size_t end = at;
  at = runStart;
  for (size_t index = runFirst_; index-- > 0;) {
    const size_t charEnd = at;
    if (at == 0) return std::nullopt;
    do {
      --at;
    } while (at > 0 && charEnd - at < 4 && isContinuation(static_cast<uint8_t>(text[at])));
    const Decoded decoded = decodeAt(text, at);
    // The decoded character must end exactly where the next one begins; otherwise the bytes before
    // do not form one character ending there.
    if (at + decoded.length != charEnd || !lowersTo(decoded, needle_[index])) return std::nullopt;
  }
  return Match{at, end};
}

std::optional<CaseInsensitiveFinder::Match> CaseInsensitiveFinder::find(std::string_view text,
                                                                        size_t from) const {
  if (needle_.empty()) return from <= text.size() ? std::optional(Match{from, from}) : std::nullopt;
  if (text.size() < runBytes_) return std::nullopt;
  // The last byte at which a run of runBytes_ bytes still fits.
  const size_t lastStart = text.size() - runBytes_;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const ByteSet& first = anchors_[0];
  const ByteSet& second = anchors_[1];
  // A match's run starts after the characters before it, so no earlier run can give one.
  size_t start = from;
  // Characters before the run can begin before from, so such matches are rejected here.
  const auto matchFrom = [&](size_t runStart) -> std::optional<Match> {
    const auto match = matchAt(text, runStart);
    return match && match->begin >= from ? match : std::nullopt;
  };
  // Both anchors lie inside the run, so a block of starts reads no byte past the text.
  for (; start + 16 <= lastStart + 1; start += 16) {
    // Bits are taken lowest first, so run starts within a block are tried in text order.
    unsigned candidates = first.matchesIn(bytes + start) & second.matchesIn(bytes + start);
    for (; candidates; candidates &= candidates - 1) {
      if (auto match = matchFrom(start + static_cast<size_t>(std::countr_zero(candidates)))) {
        return match;
      }
    }
  }
  // The last starts, too few for a full block, are checked one byte at a time.
  for (; start <= lastStart; ++start) {
    if (first.contains(bytes[start + first.offset]) &&
        second.contains(bytes[start + second.offset])) {
      if (auto match = matchFrom(start)) return match;
    }
  }
  return std::nullopt;
}

}  // namespace tessel
