/*
 * Checks that the intro page builds each page from a factory given a top gap. It then checks that
 * the bar shows the right position and back, next and done buttons on the first and last page, and
 * that only done calls onDone.
 */
#include "tessel/view/intro_page.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/screenshot.h"
#include "support/wait_until.h"

namespace tessel::view {
namespace {

TEST(IntroPage, TheBarMovesThroughThePagesAndOffersDoneOnTheLast) {
  int done = 0;
  std::vector<int> gaps;
  IntroPageArgs args{.onDone = [&done] { ++done; }};
  for (const char* text : {"first", "second"}) {
    // Each factory records the top gap it was given and returns a plain label.
    args.pages.push_back([text, &gaps](int topGap) -> Gtk::Widget* {
      gaps.push_back(topGap);
      return Gtk::make_managed<Gtk::Label>(text);
    });
  }
  Gtk::Window window;
  window.set_default_size(400, 300);
  IntroPage intro(std::move(args));
  window.add(intro);
  window.show_all();
  testing::waitUntilDrawn(window);
  // Both pages get the same gap, taken from the window's height when first shown.
  EXPECT_EQ(gaps, (std::vector<int>{86, 86})) << "12 % of the window's first height";

  struct Shown {
    std::string position;
    bool back, next, done;
  };
  // Polls until the position text matches, then checks which of the three buttons are visible
  // there.
  auto expectBar = [&intro](const Shown& shown) {
    testing::waitUntil([&] { return intro.position() == shown.position; });
    EXPECT_EQ(intro.backButton().get_visible(), shown.back) << shown.position;
    EXPECT_EQ(intro.nextButton().get_visible(), shown.next) << shown.position;
    EXPECT_EQ(intro.doneButton().get_visible(), shown.done) << shown.position;
  };
  expectBar({"1 / 2", false, true, false});
  intro.nextButton().clicked();
  expectBar({"2 / 2", true, false, true});
  intro.backButton().clicked();
  expectBar({"1 / 2", false, true, false});
  intro.nextButton().clicked();
  expectBar({"2 / 2", true, false, true});
  // Reaching the last page does not finish the intro; only the done button calls onDone.
  EXPECT_EQ(done, 0);
  intro.doneButton().clicked();
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace tessel::view
