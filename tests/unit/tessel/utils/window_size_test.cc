/*
 * Checks how the window size is stored as text and how the desktop window is set up. toSize parses
 * the stored text and toIntStr writes a size back. initDesktopWindow is run against a fake window
 * manager that records each call and the options it was given. A WindowSizeListener then copies
 * each later resize into a string property.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_ports.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/system_uis.h"
#include "tessel/utils/window_size.h"

namespace tessel {
namespace {

using platform::Size;

// Decimals are allowed, but the separator must be a lowercase x between exactly two numbers. Any
// other text gives nullopt.
TEST(WindowSize, ParsesOnlyTwoNumbersSeparatedByLowerCaseX) {
  const struct {
    const char* text;
    std::optional<Size> size;
  } cases[] = {
      {"800x600", Size{800, 600}},
      {"1021.6x700.2", Size{1021.6, 700.2}},
      {"800X600", std::nullopt},
      {"800x", std::nullopt},
      {"800x600x2", std::nullopt},
      {"wide x tall", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(toSize(c.text), c.size) << c.text;
}

// Fractions are cut off, not rounded: 1021.6 x 700.2 is stored as "1021x700".
TEST(WindowSize, StoresWholeNumbersTruncatedTowardZero) {
  EXPECT_EQ(toIntStr({1021.6, 700.2}), "1021x700");
  EXPECT_EQ(toIntStr({800, 600}), "800x600");
}

// Holds the value in memory and counts set calls, so a test can tell "never written" from "written
// with the same text".
class StringProperty : public Property<std::string> {
 public:
  explicit StringProperty(std::string value) : value(std::move(value)) {}
  std::string get() const override { return value; }
  void set(std::string v) override {
    value = std::move(v);
    ++writes;
  }
  std::string value;
  int writes = 0;
};

class DesktopWindowTest : public ::testing::Test {
 protected:
  // The fake is registered before each test and removed after it, so no test sees calls recorded
  // by another.
  void SetUp() override { platform::Ports::provide<platform::WindowManager>(window); }
  void TearDown() override { platform::Ports::remove<platform::WindowManager>(); }
  std::shared_ptr<testing::FakeWindowManager> window = std::make_shared<testing::FakeWindowManager>();
};

TEST_F(DesktopWindowTest, AppliesTheOptionsThenListensForResizes) {
  StringProperty windowSize("800x600");
  WindowSizeListener listener(windowSize);
  runUntil(SystemUIs::initDesktopWindow(false, &listener, toSize(windowSize.get())));

  // The listener is added only after the window is set up, shown and focused.
  EXPECT_EQ(window->calls, (std::vector<std::string>{"ensureInitialized", "applyOptions", "show",
                                                      "focus", "addListener"}));
  EXPECT_EQ(window->options.size, (Size{800, 600}));
  EXPECT_TRUE(window->options.center);
  // The 300 x 300 minimum and centring are applied even though neither is passed in.
  EXPECT_EQ(window->options.minimumSize, (Size{300, 300}));
  // Passing false leaves the title bar style unset. Passing true, as in the next test, hides it.
  EXPECT_EQ(window->options.titleBarStyle, std::nullopt);

  window->resizeTo({1021.6, 700.2});
  EXPECT_EQ(windowSize.value, "1021x700");
}

TEST_F(DesktopWindowTest, AnEmptySettingTurnsTheMemoryOff) {
  StringProperty windowSize("");
  WindowSizeListener listener(windowSize);
  runUntil(SystemUIs::initDesktopWindow(true, &listener, std::nullopt));
  EXPECT_EQ(window->options.size, std::nullopt);
  EXPECT_EQ(window->options.titleBarStyle, platform::TitleBarStyle::hidden);

  window->resizeTo({900, 700});
  // With an empty stored value the resize leaves the property untouched. In the next test a
  // malformed value is overwritten on resize.
  EXPECT_EQ(windowSize.writes, 0);
}

TEST_F(DesktopWindowTest, AMalformedSizeStillRemembersResizes) {
  StringProperty windowSize("800X600");
  WindowSizeListener listener(windowSize);
  runUntil(SystemUIs::initDesktopWindow(false, &listener, toSize(windowSize.get())));
  EXPECT_EQ(window->options.size, std::nullopt);
  window->resizeTo({640, 480});
  EXPECT_EQ(windowSize.value, "640x480");
}

}  // namespace
}  // namespace tessel
