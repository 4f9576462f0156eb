#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessel {

// Finds one text inside others ignoring case: `foundIn(text)` says whether the text, each
// character lower-cased on its own (Unicode's one-to-one mapping, the same in every locale),
// contains the needle lower-cased the same way, without lower-casing the text. It filters the
// text 16 bytes at a time on two of the needle's rarest bytes, in every case they can take,
// and checks each candidate character by character. Safe to use from several threads.
class CaseInsensitiveFinder {
 public:
  explicit CaseInsensitiveFinder(std::string_view needle);

  // Where a match lies: byte offsets into the text searched.
  struct Match {
    size_t begin = 0;
    size_t end = 0;
  };

  bool empty() const { return needle_.empty(); }
  bool foundIn(std::string_view text) const { return find(text).has_value(); }
  // The first match that begins at or after `from`; an empty needle matches at `from`.
  std::optional<Match> find(std::string_view text, size_t from = 0) const;

 private:
  // The values the byte at `offset` from the start of a match's run can take: after an OR
  // with `fold` (which folds an ASCII letter's two cases into one), one of `bytes`.
  struct ByteSet {
    size_t offset = 0;
    uint8_t fold = 0;
    std::vector<uint8_t> bytes;
    __m128i foldLane{};
    std::vector<__m128i> byteLanes;

    bool contains(uint8_t byte) const;
    // Bit i set when the block's byte i + offset is in the set.
    unsigned matchesIn(const uint8_t* block) const;
  };

  void chooseAnchors();
  // The match whose run starts at `runStart`, if one does.
  std::optional<Match> matchAt(std::string_view text, size_t runStart) const;

  std::vector<char32_t> needle_;
  // Where the run of characters begins whose cases all have one length, so the bytes of a
  // match sit at fixed offsets from its start; a match's run is at least runBytes_ long.
  size_t runFirst_ = 0;
  size_t runBytes_ = 0;
  // Two bytes of the run (the same one twice when it has one) that every match holds.
  std::vector<ByteSet> anchors_;
};

}  // namespace tessel
