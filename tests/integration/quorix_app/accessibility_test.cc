// The real program as a screen reader meets it: over the accessibility bus, every control of
// the home window, of each settings tab and of every dialog these open, and each settings row,
// has a name. The program owns the app's bus name, so it runs alone.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorix_app/core/backup/backup.h"
#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/res/built_from.h"
#include "quorix_app/view/settings/settings_tab.h"
#include "support/real_program.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"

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
         role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_SPIN_BUTTON ||
         role == ATSPI_ROLE_SLIDER;
}

// A row of the settings or of a dialog is read as its list item: one without a name is read
// as nothing.
bool isNamedRow(AtspiAccessible* accessible, const std::string& path) {
  return roleOf(accessible) == ATSPI_ROLE_LIST_ITEM &&
         (path.starts_with("settings") || path.starts_with("dialog"));
}

// The controls shown under `app` that a screen reader cannot name, by their way down.
std::vector<std::string> unnamedControls(AtspiAccessible* app, const std::string& where) {
  std::vector<std::string> unnamed;
  walk(app, where, [&](AtspiAccessible* each, const std::string& path) {
    if ((isControl(roleOf(each)) || isNamedRow(each, path)) && nameOf(each).empty()) {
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

// Clicks the middle of `row` once focus has scrolled it into view: a list's rows offer no
// action of their own.
void click(AtspiAccessible* row) {
  const std::unique_ptr<AtspiComponent, decltype(&g_object_unref)> component(
      atspi_accessible_get_component_iface(row), &g_object_unref);
  ASSERT_TRUE(component);
  atspi_component_grab_focus(component.get(), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::unique_ptr<AtspiRect, decltype(&g_free)> box(
      atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, nullptr), &g_free);
  ASSERT_TRUE(box);
  EXPECT_TRUE(atspi_generate_mouse_event(box->x + box->width / 2, box->y + box->height / 2, "b1c",
                                         nullptr));
}

// The way to one of the dialogs: on settings tab `tab`, the control named `name`, in the
// expander row `within` when that is not empty.
struct Opener {
  view::SettingsTab tab;
  AtspiRole role;
  std::string name;
  std::string within = {};
};

class AccessibilityTest : public ::testing::Test {
 protected:
  // The stores open once in a process, so the tests share the program's home.
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ProgramHome>();
    ASSERT_EQ(atspi_init(), 0);
  }
  static void TearDownTestSuite() { home_.reset(); }

  // Starts the program on what the test stored and waits until its home window is on the bus.
  void start() {
    home_->flush();
    program_.emplace(*home_ / "program.log", std::nullopt);
    ASSERT_TRUE(pollFor([this] {
      app_ = programOnBus();
      return app_ && findShown(app_.get(), ATSPI_ROLE_PUSH_BUTTON, l10n::l10n.newChat());
    })) << testing::textOf(*home_ / "program.log");
  }
  void TearDown() override {
    if (program_) program_->kill(SIGTERM);
  }

  // The first shown object with `role` and `name`, once there is one.
  Accessible waitForShown(AtspiRole role, const std::string& name) {
    Accessible found = own(nullptr);
    EXPECT_TRUE(pollFor([&] {
      found = findShown(app_.get(), role, name);
      return bool(found);
    })) << name
        << " never showed";
    return found;
  }
  void openSettings() {
    if (const Accessible settings = waitForShown(ATSPI_ROLE_PUSH_BUTTON, lib().setting())) {
      press(settings.get());
    }
  }
  void showTab(view::SettingsTab tab) {
    if (const Accessible tabButton = waitForShown(ATSPI_ROLE_RADIO_BUTTON, view::titleOf(tab))) {
      press(tabButton.get());
    }
    // The tab fades in.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Presses a button or clicks a row, and gives the dialog it opened.
  Accessible openDialog(AtspiRole role, const std::string& name) {
    const size_t before = dialogsOf(app_.get()).size();
    const Accessible opener = waitForShown(role, name);
    if (!opener) return own(nullptr);
    if (role == ATSPI_ROLE_LIST_ITEM) {
      click(opener.get());
    } else {
      press(opener.get());
    }
    if (!pollFor([&] { return dialogsOf(app_.get()).size() > before; })) {
      ADD_FAILURE() << name << " opened no dialog";
      return own(nullptr);
    }
    // A dialog may come after a short loading one.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<Accessible> dialogs = dialogsOf(app_.get());
    return std::move(dialogs.back());
  }
  // Closes `dialog` through its Cancel, Close or Okay button, and waits until it is gone.
  void close(AtspiAccessible* dialog) {
    const size_t before = dialogsOf(app_.get()).size();
    for (const std::string& way : {lib().cancel(), lib().close(), lib().ok()}) {
      if (const Accessible button = findShown(dialog, ATSPI_ROLE_PUSH_BUTTON, way)) {
        press(button.get());
        ASSERT_TRUE(pollFor([&] { return dialogsOf(app_.get()).size() < before; }))
            << nameOf(dialog) << " stayed open";
        return;
      }
    }
    ADD_FAILURE() << nameOf(dialog) << " has no button that closes it";
  }

  static std::unique_ptr<testing::ProgramHome> home_;
  // The tests' session keeps the accessibility bus away from the programs they start; these
  // are about it.
  tessel::testing::ScopedEnv bridge_{"NO_AT_BRIDGE", nullptr};
  std::optional<testing::Program> program_;
  Accessible app_ = own(nullptr);
};

std::unique_ptr<testing::ProgramHome> AccessibilityTest::home_;

// The shown push buttons under `app` named `name`.
size_t buttonsNamed(AtspiAccessible* app, const std::string& name) {
  size_t count = 0;
  walk(app, "", [&](AtspiAccessible* each, const std::string&) {
    if (roleOf(each) == ATSPI_ROLE_PUSH_BUTTON && nameOf(each) == name) ++count;
  });
  return count;
}

TEST_F(AccessibilityTest, EveryControlOfTheHomeWindowItsSettingsTabsAndItsQuestionsHasAName) {
  auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  chat->name = "Trip plans";
  chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, "Where to?"));
  chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::assist, "Kyoto."));
  tessel::runUntil(store::Stores::history().put(chat));
  start();
  ASSERT_TRUE(app_);

  EXPECT_EQ(unnamedControls(app_.get(), "quorix"), std::vector<std::string>{});
  // The window's settings and the chat's are told apart by their names.
  EXPECT_EQ(buttonsNamed(app_.get(), lib().setting()), 1u);
  EXPECT_EQ(buttonsNamed(app_.get(), l10n::l10n.chatSettings()), 1u);

  // Every tab of the settings screen, opened and switched as a screen reader's user would.
  openSettings();
  for (const view::SettingsTab tab : view::allSettingsTabs) {
    showTab(tab);
    EXPECT_EQ(unnamedControls(app_.get(), "settings " + view::titleOf(tab)),
              std::vector<std::string>{});
  }
  const Accessible back = findShown(app_.get(), ATSPI_ROLE_PUSH_BUTTON, lib().back());
  ASSERT_TRUE(back);
  press(back.get());

  // The questions the home window asks, each open over it in turn.
  for (const std::string& opener : {l10n::l10n.rename(), l10n::l10n.delete_(), l10n::l10n.profile(),
                                    l10n::l10n.chatSettings()}) {
    const size_t before = dialogsOf(app_.get()).size();
    const Accessible button = waitForShown(ATSPI_ROLE_PUSH_BUTTON, opener);
    ASSERT_TRUE(button) << opener;
    press(button.get());
    ASSERT_TRUE(pollFor([&] { return dialogsOf(app_.get()).size() > before; })) << opener;
  }
  for (const Accessible& dialog : dialogsOf(app_.get())) {
    const std::string where = "dialog '" + nameOf(dialog.get()) + "'";
    EXPECT_EQ(unnamedControls(dialog.get(), where), std::vector<std::string>{});
  }
}

TEST_F(AccessibilityTest, EveryDialogTheSettingsTabsOpenNamesEachControl) {
  // A profile with a key, so the model list opens; a tool always allowed, so the tool tab
  // lists it; a safety copy, so the backup tab can restore it.
  tessel::runUntil(store::Stores::config().put(
      chat::ChatConfig::defaults().copyWith({.url = "http://127.0.0.1:9/v1", .key = "sk-test"})));
  tessel::runUntil(store::Stores::tool().permittedTools().put({"httpReq"}));
  tessel::runUntil(backup::Backup::saveSafetyCopy());
  const std::vector<backup::SafetyCopy> copies = backup::listSafetyCopies(tessel::Paths::doc());
  ASSERT_EQ(copies.size(), 1u);
  start();
  ASSERT_TRUE(app_);

  using view::SettingsTab;
  constexpr AtspiRole row = ATSPI_ROLE_LIST_ITEM;
  constexpr AtspiRole button = ATSPI_ROLE_PUSH_BUTTON;
  const l10n::AppLocalizations& texts = l10n::l10n;
  const std::vector<Opener> openers = {
      {SettingsTab::app, row, lib().language()},
      {SettingsTab::app, row, texts.themeColorSeed()},
      {SettingsTab::app, row, texts.themeMode()},
      {SettingsTab::app, row, lib().name()},
      {SettingsTab::profile, button, lib().rename()},
      {SettingsTab::profile, button, texts.switcher()},
      {SettingsTab::profile, button, lib().add()},
      {SettingsTab::profile, row, texts.secretKey()},
      {SettingsTab::profile, row, "URL"},
      {SettingsTab::profile, row, texts.chat(), texts.model()},
      {SettingsTab::profile, row, texts.promptsSettingsItem()},
      {SettingsTab::profile, row, texts.chatHistoryLength()},
      {SettingsTab::profile, row, texts.promptsSettingsItem() + "(" + texts.genTitle() + ")"},
      {SettingsTab::tool, row, texts.regExp()},
      {SettingsTab::bak, row, lib().setting(), "WebDAV"},
      {SettingsTab::bak, button, texts.restoreCopyOf(tessel::localDateTimeText(copies[0].takenAt))},
      {SettingsTab::about, row, res::builtFrom[0].name, texts.licenseMenuItem()},
  };
  openSettings();
  std::optional<SettingsTab> shownTab;
  std::string expanded;
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    if (shownTab != opener.tab) showTab(*(shownTab = opener.tab));
    if (!opener.within.empty() && std::exchange(expanded, opener.within) != opener.within) {
      const Accessible expander = waitForShown(row, opener.within);
      ASSERT_TRUE(expander);
      click(expander.get());
      // What the expander shows is read as the rest of the tab.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_EQ(unnamedControls(app_.get(), "settings " + opener.within),
                std::vector<std::string>{});
    }
    const Accessible dialog = openDialog(opener.role, opener.name);
    ASSERT_TRUE(dialog);
    const std::string where = "dialog '" + nameOf(dialog.get()) + "' of " + opener.name;
    EXPECT_EQ(unnamedControls(dialog.get(), where), std::vector<std::string>{});
    close(dialog.get());
  }
}

}  // namespace
}  // namespace quorix
