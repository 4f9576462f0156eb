/*
 * Checks a page navigator that starts on a home page at "/" and opens pages by route. A page can
 * take a typed argument and hand a typed result back to the page that opened it. The fixture
 * registers one such route, and its builder records every argument it is built with. Tests open
 * pages through go or push, rebuild, and finish pages through pop.
 */
#include "tessel/view/navigator.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/dialog_driver.h"

namespace tessel::view {
namespace {

using testing::Started;

// The page at "/count" takes a string and answers with an int.
constexpr AppRouteArg<std::string, int> countRoute{"/count"};

class NavigatorTest : public ::testing::Test {
 protected:
  NavigatorTest() : navigator_([](Navigator&) { return Gtk::make_managed<Gtk::Label>("home"); }) {
    // Recording into built_ makes a rebuild show up as a second entry for the same argument.
    addRoute<std::string, int>(navigator_, countRoute, [this](Navigator&, const std::string& word) {
      built_.push_back(word);
      return Gtk::make_managed<Gtk::Label>(word);
    });
    window_.add(navigator_);
    window_.show_all();
  }

  Navigator navigator_;
  Gtk::Window window_;
  std::vector<std::string> built_;
};

TEST_F(NavigatorTest, APageOpenedWithAnArgumentHandsItsResultToItsOpener) {
  Started<std::optional<int>> counted(go(&navigator_, countRoute, std::string("three")));
  EXPECT_EQ(built_, std::vector<std::string>{"three"});
  // Rebuilt pages get their arguments again.
  navigator_.rebuild();
  EXPECT_EQ(built_, (std::vector<std::string>{"three", "three"}));
  EXPECT_FALSE(counted.done());
  // The opener stays unfinished until this pop, which completes its result as 3.
  navigator_.pop(3);
  EXPECT_EQ(counted.result(), 3);
}

TEST_F(NavigatorTest, ClosingWithoutAResultOrOfTheWrongTypeGivesNothing) {
  // Neither an empty std::any nor the string "3" is an int, so each must give nullopt.
  for (std::any result : {std::any(), std::any(std::string("3"))}) {
    Started<std::optional<int>> counted(go(&navigator_, countRoute, std::string("x")));
    navigator_.pop(result);
    EXPECT_EQ(counted.result(), std::nullopt);
  }
}

TEST_F(NavigatorTest, UnknownRoutesAndMissingArgumentsOpenNothing) {
  navigator_.go("/nowhere");
  // countRoute needs an argument: its bare path, like an unknown one, leaves only the home route
  // open.
  navigator_.go(countRoute.path);
  EXPECT_EQ(navigator_.routes(), std::vector<std::string>{"/"});
  Started<std::any> pushed(navigator_.push("/nowhere"));
  EXPECT_FALSE(pushed.result().has_value());
}

}  // namespace
}  // namespace tessel::view
