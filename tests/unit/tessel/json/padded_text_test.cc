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

TEST(PaddedTextTest, AssignedPartsReplaceTheTextAndKeepThePadding) {
  PaddedText text;
  EXPECT_EQ(text.capacity(), PaddedText::padding);
  text.assign({"[", "1,2,3", "]"});
  EXPECT_EQ(text.text(), "[1,2,3]");
  text.assign({"7"});
  EXPECT_EQ(text.text(), "7");
  EXPECT_EQ(text.capacity(), 1 + PaddedText::padding);
}

TEST(PaddedTextTest, WhatIsNoReadableFileFailsWithAnError) {
  testing::TempDir dir;
  EXPECT_THROW(PaddedText::readFile(dir / "missing.json"), Error);
  EXPECT_THROW(PaddedText::readFile(dir.path().string()), Error);
}

}  // namespace
}  // namespace tessel::json
