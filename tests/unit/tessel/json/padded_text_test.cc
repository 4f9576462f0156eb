#include "tessel/json/padded_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "tessel/error/error.h"

namespace tessel::json {
namespace {

TEST(PaddedTextTest, AFileIsReadWithBlankPaddingAfterIt) {
  testing::TempDir dir;
  std::ofstream(dir / "doc.json") << R"({"a":1})";
  const PaddedText read = PaddedText::readFile(dir / "doc.json");
  EXPECT_EQ(read.text(), R"({"a":1})");
  ASSERT_EQ(read.capacity(), read.text().size() + PaddedText::padding);
  EXPECT_EQ(std::string_view(read.text().data() + read.text().size(), PaddedText::padding),
            std::string(PaddedText::padding, ' '));
}

TEST(PaddedTextTest, WhatIsNoReadableFileFailsWithAnError) {
  testing::TempDir dir;
  EXPECT_THROW(PaddedText::readFile(dir / "missing.json"), Error);
  EXPECT_THROW(PaddedText::readFile(dir.path().string()), Error);
}

}  // namespace
}  // namespace tessel::json
