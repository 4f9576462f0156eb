// The real program as a screen reader meets it: over the accessibility bus, every control of
// the home window, of each settings tab and of the questions the window asks, and each
// settings row, has a name. The program owns the app's bus name, so it runs alone.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/settings_tab.h"
#include "support/real_program.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix {
namespace {

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

// An owned reference to an accessible object.
using Accessible = std::unique_ptr<AtspiAccessible, decltype(&g_object_unref)>;

Accessible own(AtspiAccessible* accessible) { return {accessible, &g_object_unref}; }

// A text libatspi hands over, empty when the call failed.
std::string taken(gchar* text, GError* error) {
  if (error) g_error_free(error);
  std::string value = text ? text : "";
  g_free(text);
  return value;
}

std::string nameOf(AtspiAccessible* accessible) {
  GError* error = nullptr;
  return taken(atspi_accessible_get_name(accessible, &error), error);
}

std::string roleNameOf(AtspiAccessible* accessible) {
  GError* error = nullptr;
  return taken(atspi_accessible_get_role_name(accessible, &error), error);
}

AtspiRole roleOf(AtspiAccessible* accessible) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(accessible, &error);
  if (error) g_error_free(error);
  return role;
}

bool isShowing(AtspiAccessible* accessible) {
  const std::unique_ptr<AtspiStateSet, decltype(&g_object_unref)> states(
      atspi_accessible_get_state_set(accessible), &g_object_unref);
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
}

// Visits `accessible` and everything shown under it, depth first, in the order a screen
// reader reads them; `path` names the way down, for the failure message.
void walk(AtspiAccessible* accessible, const std::string& path,
          const std::function<void(AtspiAccessible*, const std::string&)>& visit) {
  visit(accessible, path);
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(accessible, &error);
  if (error) {
    g_error_free(error);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const Accessible child = own(atspi_accessible_get_child_at_index(accessible, i, &error));
    if (error) {
      g_error_free(error);
      error = nullptr;
      continue;
    }
    if (child && isShowing(child.get())) {
      walk(child.get(), path + " > " + roleNameOf(child.get()) + " '" + nameOf(child.get()) + "'",
           visit);
    }
  }
}

// The program's application on the accessibility bus, once it registered.
Accessible programOnBus() {
  const Accessible desktop = own(atspi_get_desktop(0));
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(desktop.get(), &error);
  if (error) g_error_free(error);
  for (int i = 0; i < count; ++i) {
    Accessible app = own(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (app && nameOf(app.get()) == "quorix") return app;
  }
  return own(nullptr);
}

// Asks `probe` every 100 ms until it holds, for at most 30 s: the program answers over
// another process's bus, so there is no loop of ours to drive.
bool pollFor(const std::function<bool()>& probe) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool isControl(AtspiRole role) {
  return role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
         role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_RADIO_BUTTON ||
         role == ATSPI_ROLE_PUSH_BUTTON_MENU || role == ATSPI_ROLE_COMBO_BOX ||
         role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_SPIN_BUTTON;
}

// A settings row is read as its list item: one without a name is read as nothing.
bool isSettingsRow(AtspiAccessible* accessible, const std::string& path) {
  return roleOf(accessible) == ATSPI_ROLE_LIST_ITEM && path.find("settings") != std::string::npos;
}

// The controls shown under `app` that a screen reader cannot name, by their way down.
std::vector<std::string> unnamedControls(AtspiAccessible* app, const std::string& where) {
  std::vector<std::string> unnamed;
  walk(app, where, [&](AtspiAccessible* each, const std::string& path) {
    if ((isControl(roleOf(each)) || isSettingsRow(each, path)) && nameOf(each).empty()) {
      unnamed.push_back(path);
    }
  });
  return unnamed;
}

// The first shown object under `app` with `role` and `name`, if any.
Accessible findShown(AtspiAccessible* app, AtspiRole role, const std::string& name) {
  Accessible found = own(nullptr);
  walk(app, "", [&](AtspiAccessible* each, const std::string&) {
    if (!found && roleOf(each) == role && nameOf(each) == name) {
      found = own(static_cast<AtspiAccessible*>(g_object_ref(each)));
    }
  });
  return found;
}

// The dialogs the program shows, each a window of its own on the bus.
std::vector<Accessible> dialogsOf(AtspiAccessible* app) {
  std::vector<Accessible> dialogs;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(app, &error);
  if (error) g_error_free(error);
  for (int i = 0; i < count; ++i) {
    Accessible window = own(atspi_accessible_get_child_at_index(app, i, nullptr));
    if (window && isShowing(window.get()) &&
        (roleOf(window.get()) == ATSPI_ROLE_DIALOG || roleOf(window.get()) == ATSPI_ROLE_ALERT)) {
      dialogs.push_back(std::move(window));
    }
  }
  return dialogs;
}

// Presses `control` as a screen reader does, through its first action.
void press(AtspiAccessible* control) {
  AtspiAction* action = atspi_accessible_get_action_iface(control);
  ASSERT_NE(action, nullptr);
  GError* error = nullptr;
  EXPECT_TRUE(atspi_action_do_action(action, 0, &error));
  if (error) g_error_free(error);
  g_object_unref(action);
}

TEST(AccessibilityTest, EveryControlOfTheHomeWindowItsSettingsTabsAndItsQuestionsHasAName) {
  testing::ProgramHome home;
  auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  chat->name = "Trip plans";
  chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, "Where to?"));
  chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::assist, "Kyoto."));
  tessel::runUntil(store::Stores::history().put(chat));
  home.flush();

  // The tests' session keeps the accessibility bus away from the programs they start; this
  // one is about it.
  tessel::testing::ScopedEnv bridge("NO_AT_BRIDGE", nullptr);
  testing::Program program(home / "program.log", std::nullopt);
  ASSERT_EQ(atspi_init(), 0);

  Accessible app = own(nullptr);
  const auto newChatShown = [&] {
    app = programOnBus();
    bool found = false;
    if (app) {
      walk(app.get(), "", [&](AtspiAccessible* each, const std::string&) {
        found = found ||
                (roleOf(each) == ATSPI_ROLE_PUSH_BUTTON && nameOf(each) == l10n::l10n.newChat());
      });
    }
    return found;
  };
  ASSERT_TRUE(pollFor(newChatShown)) << testing::textOf(home / "program.log");

  EXPECT_EQ(unnamedControls(app.get(), "quorix"), std::vector<std::string>{});

  // Every tab of the settings screen, opened and switched as a screen reader's user would.
  const Accessible settings = findShown(app.get(), ATSPI_ROLE_PUSH_BUTTON, lib().setting());
  ASSERT_TRUE(settings);
  press(settings.get());
  for (const view::SettingsTab tab : view::allSettingsTabs) {
    const std::string title = view::titleOf(tab);
    Accessible tabButton = own(nullptr);
    ASSERT_TRUE(pollFor([&] {
      tabButton = findShown(app.get(), ATSPI_ROLE_RADIO_BUTTON, title);
      return bool(tabButton);
    })) << title;
    press(tabButton.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(unnamedControls(app.get(), "settings " + title), std::vector<std::string>{});
  }
  const Accessible back = findShown(app.get(), ATSPI_ROLE_PUSH_BUTTON, lib().back());
  ASSERT_TRUE(back);
  press(back.get());

  // The questions the home window asks, each open over it in turn.
  for (const std::string& opener :
       {l10n::l10n.rename(), l10n::l10n.delete_(), l10n::l10n.profile()}) {
    const size_t before = dialogsOf(app.get()).size();
    Accessible button = own(nullptr);
    ASSERT_TRUE(pollFor([&] {
      button = findShown(app.get(), ATSPI_ROLE_PUSH_BUTTON, opener);
      return bool(button);
    })) << opener;
    press(button.get());
    ASSERT_TRUE(pollFor([&] { return dialogsOf(app.get()).size() > before; })) << opener;
  }
  for (const Accessible& dialog : dialogsOf(app.get())) {
    const std::string where = "dialog '" + nameOf(dialog.get()) + "'";
    EXPECT_EQ(unnamedControls(dialog.get(), where), std::vector<std::string>{});
  }
  program.kill(SIGTERM);
}

}  // namespace
}  // namespace quorix
