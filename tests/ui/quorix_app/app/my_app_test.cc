/*
 * Drives the app shell in a real window to check routing, theme and locale switching, and the
 * cleanup of web processes after a rebuild. Every fixture test starts from the light theme mode
 * and a reset locale, and reads the page on top of the navigator through topPage. Pages slide in,
 * and a settings change rebuilds them only after a delay. The tests therefore go through
 * waitForTransition or waitForRebuild before any screenshot or check that needs the new page
 * drawn. The last test calls primaryFromSeed directly and needs no window.
 */
#include "quorix_app/app/my_app.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/home_page.h"
#include "quorix_app/view/home/search_page.h"
#include "quorix_app/view/settings/settings_page.h"
#include "support/app_window_test.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/r_nodes.h"
#include "tessel/platform/ports.h"
#include "tessel/view/app_theme.h"
#include "tessel/view/debug_page.h"
#include "tessel/view/image_page.h"
#include "tessel/view/kv_editor.h"
#include "tessel/view/user_page.h"

namespace quorix::app {
namespace {

using tessel::testing::findAll;

// The shell in a window as the runner shows it.
class MyAppTest : public testing::AppWindowTest {
 protected:
  // The store values are written before the base SetUp builds the window, so the first build
  // already uses them. Each test starts from the same theme mode and locale, whatever an earlier
  // test left behind.
  void SetUp() override {
    auto& settings = store::Stores::setting();
    tessel::runUntil(settings.themeMode().put(1));
    tessel::runUntil(settings.locale().put(""));
    AppWindowTest::SetUp();
  }

  // Returns the widget the navigator shows. During a transition this can already be the page being
  // slid in.
  Gtk::Widget& top() { return *app_->navigator().get_visible_child(); }
  template <class Page>
  Page& topPage() {
    // dynamic_cast returns null for any other page type. The throw then fails the test with a
    // message instead of letting it dereference a page of the wrong class.
    auto* page = dynamic_cast<Page*>(&top());
    if (!page) throw tessel::Error("another page is on top");
    return *page;
  }
  // Runs the loop until the pages have stopped sliding.
  void waitForTransition() {
    tessel::testing::waitUntilDrawn(window_);
    // still becomes true only when the running flag changes to false, so an unrelated property
    // notification does not end the wait early.
    bool still = false;
    auto& navigator = app_->navigator();
    auto connection = navigator.property_transition_running().signal_changed().connect(
        [&still, &navigator] { still = !navigator.get_transition_running(); });
    // If no transition is running, the signal may never fire, so iterating would only run into the
    // ten-second limit.
    if (navigator.get_transition_running()) {
      tessel::detail::iterateUntil(still, std::chrono::seconds(10));
    }
    // The lambda holds references to still and navigator, both locals. The connection must end
    // before they go out of scope.
    connection.disconnect();
    tessel::testing::waitUntilDrawn(window_);
  }
  // Runs the loop until the delayed rebuild has come through.
  void waitForRebuild() {
    bool rebuilt = false;
    // The listener is added before notify, so the call that notify triggers on the app node is the
    // one that sets rebuilt.
    auto seen = tessel::RNode::listener([&rebuilt] { rebuilt = true; });
    tessel::RNodes::app().addListener(seen);
    tessel::RNodes::app().notify(true);
    tessel::detail::iterateUntil(rebuilt, std::chrono::seconds(10));
    tessel::RNodes::app().removeListener(seen);
    tessel::testing::waitUntilDrawn(window_);
  }
};

TEST_F(MyAppTest, ServesTheHomePortListensForLinksAndOpensRoutesFromHome) {
  // The shell registers its home UI and installs a link listener on the fake signals port during
  // start-up.
  EXPECT_NE(home::home().ui, nullptr);
  EXPECT_TRUE(signals_->listener);
  tessel::testing::saveScreenshot(window_, "shell_home_light");
  using Routes = std::vector<std::string>;
  EXPECT_EQ(app_->navigator().routes(), Routes{"/"});

  // Clicking settings pushes "/settings" at once, so the route check needs no wait. Only the
  // screenshot waits for the slide to end.
  topPage<view::HomePage>().titleBar().settingsButton().clicked();
  EXPECT_EQ(app_->navigator().routes(), (Routes{"/", "/settings"}));
  waitForTransition();
  tessel::testing::saveScreenshot(window_, "shell_settings");
  topPage<view::SettingsPage>().bar().backButton().clicked();
  EXPECT_EQ(app_->navigator().routes(), Routes{"/"});

  home::home().ui->openRoute("/debug");
  waitForTransition();
  tessel::testing::saveScreenshot(window_, "shell_log_page");
  topPage<tessel::view::DebugPage>().bar().backButton().clicked();
  EXPECT_EQ(app_->navigator().routes(), Routes{"/"});

  // A link's settings page opens the matching tab; an unknown one the first tab.
  struct LinkPage {
    const char* page;
    view::SettingsTab tab;
  };
  // Each iteration presses back at the end, so the next link again starts from the routes {"/"}.
  for (const LinkPage& each :
       {LinkPage{"about", view::SettingsTab::about}, LinkPage{"backup", view::SettingsTab::bak},
        LinkPage{"res", view::SettingsTab::res}, LinkPage{"setting", view::SettingsTab::app}}) {
    SCOPED_TRACE(each.page);
    home::home().ui->openRoute(std::string("/settings?page=") + each.page);
    EXPECT_EQ(app_->navigator().routes(), (Routes{"/", "/settings"}));
    EXPECT_EQ(topPage<view::SettingsPage>().shownTab(), each.tab);
    topPage<view::SettingsPage>().bar().backButton().clicked();
  }

  // An unknown route pushes nothing and leaves the home page alone on the stack.
  home::home().ui->openRoute("/no-such-page");
  EXPECT_EQ(app_->navigator().routes(), Routes{"/"});
}

TEST_F(MyAppTest, TheImageAndKeyValuePagesOpenWithTheirArgumentsAndReturnTheirResults) {
  using tessel::testing::Started;
  // Started runs the task returned by go. result() later gives the value the page hands back when
  // it closes.
  Started<std::optional<tessel::view::KvMap>> edited(
      tessel::view::go(&app_->navigator(), tessel::view::kvEditorRoute, {{{"0", "likes tea"}}}));
  waitForTransition();
  tessel::testing::saveScreenshot(window_, "shell_kv_editor");
  auto& editor = topPage<tessel::view::KvEditor>();
  EXPECT_EQ(editor.shownKeys(), std::vector<std::string>{"0"});
  // Deleting the only key "0" and saving returns an empty map, not nullopt. Nullopt is what the
  // image page returns when left with back.
  editor.deleteButton("0").clicked();
  editor.saveButton().clicked();
  EXPECT_EQ(edited.result(), tessel::view::KvMap{});

  auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 40, 30);
  picture->fill(0x3366AAFF);
  Started<std::optional<tessel::view::ImagePageRet>> viewed(
      tessel::view::go(&app_->navigator(), tessel::view::imageRoute, {"tag", picture, ""}));
  auto& page = topPage<tessel::view::ImagePage>();
  EXPECT_EQ(page.picture().pixbuf(), picture);
  page.bar().backButton().clicked();
  EXPECT_EQ(viewed.result(), std::nullopt);
  // Opened without its argument, as a link might, the page stays shut.
  app_->navigator().go(tessel::view::imageRoute.path);
  // The image route needs its argument. A bare path therefore leaves the stack at {"/"}.
  EXPECT_EQ(app_->navigator().routes(), std::vector<std::string>{"/"});
}

TEST_F(MyAppTest, OpensTheSearchWithTheLinksKeyword) {
  using Routes = std::vector<std::string>;
  // Both a keyword and no keyword are tried. The entry shows the keyword, or stays empty when none
  // is given.
  for (const std::optional<std::string>& keyword :
       {std::optional<std::string>("hello"), std::optional<std::string>()}) {
    home::home().ui->openSearch(keyword);
    EXPECT_EQ(app_->navigator().routes(), (Routes{"/", "/search"}));
    waitForTransition();
    auto& search = topPage<view::ChatSearchPage>();
    EXPECT_EQ(search.entry().get_text(), keyword.value_or(""));
    search.backButton().clicked();
    EXPECT_EQ(app_->navigator().routes(), Routes{"/"});
  }
}

TEST_F(MyAppTest, ThemeModeDarkMakesThePagesBlackAndRebuildKeepsTheRoutes) {
  // SetUp stored theme mode 1, so the app starts with the dark node off.
  EXPECT_FALSE(tessel::RNodes::dark().value());
  app_->navigator().go("/user");
  // Storing 2 switches the dark node on after the rebuild. The route "/user" pushed before it is
  // still on the stack afterwards.
  tessel::runUntil(store::Stores::setting().themeMode().put(2));
  waitForRebuild();
  EXPECT_TRUE(tessel::RNodes::dark().value());
  EXPECT_EQ(app_->navigator().routes(), (std::vector<std::string>{"/", "/user"}));
  topPage<tessel::view::UserPage>().bar().backButton().clicked();
  waitForTransition();
  tessel::testing::saveScreenshot(window_, "shell_home_dark");

  // The pure black comes from our own rule over the dark scheme's grey.
  const auto colour = window_.get_style_context()->get_background_color();
  // All three channels must be exactly zero. A dark background that is merely dark grey would fail
  // here.
  EXPECT_EQ(colour.get_red(), 0);
  EXPECT_EQ(colour.get_green(), 0);
  EXPECT_EQ(colour.get_blue(), 0);

  tessel::runUntil(store::Stores::setting().themeMode().put(1));
  waitForRebuild();
  EXPECT_FALSE(tessel::RNodes::dark().value());
  // Back in mode 1, the red channel alone above 0.5 shows the light background came back.
  EXPECT_GT(window_.get_style_context()->get_background_color().get_red(), 0.5);
}

TEST_F(MyAppTest, TheLocaleSettingPicksBothTables) {
  // A single locale setting switches both the library's strings (LibL10n) and the app's own
  // strings (l10n::l10n). Each is compared with a fresh lookup for the same locale.
  tessel::runUntil(store::Stores::setting().locale().put("zh_TW"));
  waitForRebuild();
  const auto traditional = tessel::l10n::lookupLibLocalizations(tessel::l10n::Locale("zh", "TW"));
  EXPECT_EQ(tessel::l10n::LibL10n::current().setting(), traditional.setting());
  EXPECT_EQ(l10n::l10n.newChat(),
            l10n::lookupAppLocalizations(tessel::l10n::Locale("zh", "TW")).newChat());
  // The tooltip comes from the library table, so it checks that the rebuilt title bar really reads
  // the new locale.
  EXPECT_EQ(topPage<view::HomePage>().titleBar().settingsButton().get_tooltip_text(),
            traditional.setting());
  tessel::testing::saveScreenshot(window_, "shell_home_zh_TW");

  tessel::runUntil(store::Stores::setting().locale().put("en"));
  waitForRebuild();
  EXPECT_EQ(topPage<view::HomePage>().titleBar().settingsButton().get_tooltip_text(),
            tessel::l10n::lookupLibLocalizations(tessel::l10n::Locale("en")).setting());
}

// The web processes this process started that are still running.
std::vector<pid_t> webProcesses() {
  // Scans /proc for children of this process whose command begins with "WebKit" and which have not
  // become zombies.
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only directories named entirely by digits are processes; entries such as "self" are skipped.
    if (!std::ranges::all_of(name, [](char c) { return std::isdigit(c); })) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can exit between listing and reading, leaving an empty stream; it is skipped.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold spaces, so read after its ")".
    const size_t close = line.rfind(')');
    // For a line such as "1234 (WebKitNetwork) S 999 ...", close points at the last ")". The text
    // from two characters after it is "S 999 ...", which gives state 'S' and parent 999.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // The command is the text between the first "(" and the last ")", so a ")" inside the name
    // does not cut it short.
    const std::string command = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    if (parent == getpid() && state != 'Z' && command.starts_with("WebKit")) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

TEST_F(MyAppTest, ThemeAndLanguageChangesEndTheWebProcessesOfTheOldPages) {
  // The window has to start at least two web processes before there is a baseline. The one-second
  // pause lets the count settle before it is recorded.
  tessel::testing::waitUntil([] { return webProcesses().size() >= 2; });
  tessel::testing::runFor(std::chrono::seconds(1));
  const size_t before = webProcesses().size();
  // Three changes in turn, each followed by its own rebuild: theme, language, then theme again.
  // Every rebuild makes new pages that may start processes of their own.
  for (const auto& change : std::vector<std::function<tessel::Task<void>()>>{
           [] { return store::Stores::setting().themeMode().put(2); },
           [] { return store::Stores::setting().locale().put("de"); },
           [] { return store::Stores::setting().themeMode().put(1); }}) {
    tessel::runUntil(change());
    waitForRebuild();
  }
  // Old processes end asynchronously. The count is polled in 100 ms steps for at most ten seconds,
  // and must end no higher than the baseline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (webProcesses().size() > before && std::chrono::steady_clock::now() < deadline) {
    tessel::testing::runFor(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(webProcesses().size(), before);
}

TEST(PrimaryFromSeed, KeepsTheHueAtALegibleLightness) {
  struct Case {
    uint32_t seed;
    bool dark;
    uint32_t expected;
  };
  for (const Case& each : {Case{0xFF880E4F, false, 0xFFB3196B}, Case{0xFF880E4F, true, 0xFFEC79B6},
                           Case{0xFF808080, false, 0xFF666666}}) {
    // The failure message prints the seed in hex and the dark flag, which identifies the failing
    // case.
    EXPECT_EQ(tessel::view::primaryFromSeed(each.seed, each.dark), each.expected)
        << std::hex << each.seed << " dark " << each.dark;
  }
}

}  // namespace
}  // namespace quorix::app
