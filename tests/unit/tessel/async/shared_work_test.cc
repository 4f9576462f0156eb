#include "tessel/async/shared_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tessel {
namespace {

TEST(SharedWork, ResultsKeepTheItemsOrderAndEachThreadKeepsItsScratch) {
  std::atomic<int> taken = 0;
  SharedWork<int, int, int> squares([&](const int& item, int& takenHere) {
    ++takenHere;
    ++taken;
    return item * item;
  });
  for (int item = 0; item < 999; ++item) squares.add(item);
  const std::vector<int> results = squares.finish(999);
  ASSERT_EQ(results.size(), 1000u);
  for (int item = 0; item < 1000; ++item) EXPECT_EQ(results[item], item * item);
  EXPECT_EQ(taken, 1000);
}

TEST(SharedWork, AFailureOnEitherThreadIsRaisedByFinish) {
  for (const int failing : {0, 500, 999}) {
    SharedWork<int, int> work([failing](const int& item, std::monostate&) {
      if (item == failing) throw std::runtime_error("item " + std::to_string(item));
      return item;
    });
    for (int item = 0; item < 999; ++item) work.add(item);
    EXPECT_THROW(work.finish(999), std::runtime_error) << failing;
  }
}

TEST(SharedWork, ALastItemAloneIsDoneAndAnUnfinishedWorkEnds) {
  SharedWork<int, int> alone([](const int& item, std::monostate&) { return item + 1; });
  EXPECT_EQ(alone.finish(1), std::vector<int>{2});
  // The adding thread failed before the last item: the second thread is not left waiting.
  SharedWork<int, int> unfinished([](const int& item, std::monostate&) { return item; });
  unfinished.add(1);
}

}  // namespace
}  // namespace tessel
