/*
 * Builds the app's root view around a Navigator and a snack-bar host. Theme and language come from
 * the settings before the home page is first built. Whenever RNodes::app() notifies, the listener
 * applies them again and rebuilds the navigator. The home route shows the first-run pages while
 * any remain. The home UI port is created once the view sits in a window, and its links go through
 * openRoute.
 */
#include "quorix_app/app/my_app.h"

#include <gtkmm/window.h>
#include <handy.h>

#include "quorix_app/app/app_locale.h"
#include "quorix_app/app/intro_pages.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/links/incoming_links.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/view/home/home_page.h"
#include "quorix_app/view/home/search_page.h"
#include "quorix_app/view/settings/settings_page.h"
#include "tessel/async/spawn.h"
#include "tessel/node/r_nodes.h"
#include "tessel/view/app_theme.h"
#include "tessel/view/debug_page.h"
#include "tessel/view/image_page.h"
#include "tessel/view/intro_page.h"
#include "tessel/view/kv_editor.h"
#include "tessel/view/user_page.h"

namespace quorix::app {
namespace {

using tessel::view::Navigator;

tessel::view::ThemeMode themeMode(int64_t setting) {
  switch (setting) {
    // 1 and 2 pick light and dark; any other stored value, 0 included, follows the system.
    case 1:
      return tessel::view::ThemeMode::light;
    case 2:
      return tessel::view::ThemeMode::dark;
    default:
      return tessel::view::ThemeMode::system;
  }
}

void applySettings() {
  const auto& settings = store::Stores::setting();
  tessel::view::applyTheme(static_cast<uint32_t>(settings.themeColorSeed().get()),
                           themeMode(settings.themeMode().get()));
  applyLocale(settings.locale().get());
}

void addRoutes(Navigator& navigator) {
  // Opened without arguments, as by a link, the settings show their first tab.
  navigator.addRoute(
      view::SettingsPage::route, [](Navigator& nav, const std::any& arg) -> Gtk::Widget* {
        // The pointer form of any_cast gives null instead of throwing when the argument is empty
        // or of another type, so such a call gets default args.
        const auto* args = std::any_cast<view::SettingsPageArgs>(&arg);
        return Gtk::make_managed<view::SettingsPage>(nav, args ? *args : view::SettingsPageArgs());
      });
  navigator.addRoute("/debug", [](Navigator& nav) -> Gtk::Widget* {
    return Gtk::make_managed<tessel::view::DebugPage>([&nav] { nav.pop(); });
  });
  navigator.addRoute(tessel::view::UserPage::route, [](Navigator& nav) -> Gtk::Widget* {
    return Gtk::make_managed<tessel::view::UserPage>(nav);
  });
  tessel::view::addRoute<tessel::view::ImagePageArgs, tessel::view::ImagePageRet>(
      navigator, tessel::view::imageRoute,
      [](Navigator& nav, const tessel::view::ImagePageArgs& args) -> Gtk::Widget* {
        return Gtk::make_managed<tessel::view::ImagePage>(nav, args);
      });
  tessel::view::addRoute<tessel::view::KvEditorArgs, tessel::view::KvMap>(
      navigator, tessel::view::kvEditorRoute,
      [](Navigator& nav, const tessel::view::KvEditorArgs& args) -> Gtk::Widget* {
        return Gtk::make_managed<tessel::view::KvEditor>(nav, args);
      });
}

// The settings are read before the first page is built, in its language and theme. The
// first-run pages stand in for the home page until they are done.
Navigator::PageBuilder homeBuilder() {
  hdy_init();
  applySettings();
  return [](Navigator& nav) -> Gtk::Widget* {
    // Read on every build, so after finishIntro and rebuildSoon the same builder returns the home
    // page.
    auto intro = introBuilders();
    if (intro.empty()) return Gtk::make_managed<view::HomePage>(nav);
    // A link that sets up the profile is a way to start; it need not wait for "done".
    links::listenForIncomingLinks();
    return Gtk::make_managed<tessel::view::IntroPage>(
        tessel::view::IntroPageArgs{.pages = std::move(intro), .onDone = [&nav] {
                                      finishIntro();
                                      nav.rebuildSoon();
                                    }});
  };
}

}  // namespace

// snackBars_ is declared before navigator_ and so is built first. The homeBuilder call runs
// hdy_init and applySettings here, before the constructor body adds routes.
MyApp::MyApp()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(homeBuilder()),
      onAppChanged_(tessel::RNode::listener([this] {
        applySettings();
        navigator_.rebuild();
      })) {
  addRoutes(navigator_);
  // Until the port exists, the search page opens with an empty keyword.
  navigator_.addRoute(view::HomeUiPort::searchRoute, [this](Navigator& nav) -> Gtk::Widget* {
    return Gtk::make_managed<view::ChatSearchPage>(port_ ? port_->searchKeyword() : "",
                                                   [&nav] { nav.pop(); });
  });
  snackBars_.add(navigator_);
  pack_start(snackBars_, Gtk::PACK_EXPAND_WIDGET);
  tessel::RNodes::app().addListener(onAppChanged_);
  // This can fire before a window is the toplevel; attachToWindow ignores that case and the calls
  // made once a port exists.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attachToWindow(); });
  show_all();
}

MyApp::~MyApp() { tessel::RNodes::app().removeListener(onAppChanged_); }

// The home port's dialogs need the window; it exists once the view is placed in one.
void MyApp::attachToWindow() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // Only the first time a window is found creates the port; later changes of ancestry keep it.
  if (!window || port_) return;
  port_ = std::make_unique<view::HomeUiPort>(
      *window, snackBars_, [this](const std::string& route) { openRoute(route); });
}

// A link names a settings tab as "/settings?page=<name>".
void MyApp::openRoute(const std::string& route) {
  constexpr std::string_view settingsPage = "/settings?page=";
  // Other routes go straight to the navigator. An unknown tab name, as in "/settings?page=nope",
  // falls back to the app tab.
  if (!route.starts_with(settingsPage)) {
    navigator_.go(route);
    return;
  }
  const auto tab = view::tabOfLinkPage(std::string_view(route).substr(settingsPage.size()));
  navigator_.go(view::SettingsPage::route,
                view::SettingsPageArgs{tab.value_or(view::SettingsTab::app)});
}

}  // namespace quorix::app
