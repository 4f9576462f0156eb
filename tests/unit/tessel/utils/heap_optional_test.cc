/*
 * Tests HeapOptional, which must behave like std::optional. Copies hold independent values. It
 * converts to and from std::optional and compares with nullopt. value() on an empty one throws
 * bad_optional_access.
 */
#include "tessel/utils/heap_optional.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

// A record copied and then changed must leave the original as it was.
TEST(HeapOptional, CopiesOwnTheirValue) {
  HeapOptional<std::string> original = "first";
  HeapOptional<std::string> copy = original;
  *copy += " changed";
  EXPECT_EQ(*original, "first");
  copy = original;
  EXPECT_EQ(copy, original);
  // Resetting the original leaves the copy's value intact.
  original.reset();
  EXPECT_EQ(*copy, "first");
}

TEST(HeapOptional, ReadsAndComparesLikeAnOptional) {
  HeapOptional<std::string> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty, std::nullopt);
  EXPECT_EQ(empty.value_or("fallback"), "fallback");
  EXPECT_THROW(empty.value(), std::bad_optional_access);
  EXPECT_EQ(std::optional<std::string>(empty), std::nullopt);

  // Built from a std::optional holding "text", so value_or ignores its fallback.
  HeapOptional<std::string> fromOptional = std::optional<std::string>("text");
  EXPECT_EQ(fromOptional.value_or("fallback"), "text");
  EXPECT_EQ(fromOptional->size(), 4u);
  EXPECT_FALSE(fromOptional == empty);
  EXPECT_EQ(std::optional<std::string>(fromOptional), "text");
  fromOptional = std::nullopt;
  EXPECT_EQ(fromOptional, empty);
}

}  // namespace
}  // namespace tessel
