/*
 * Builds the app settings page from an app group and a chat group, each row tied to a
 * `SettingStore` property. Pickers and editors run as spawned tasks and write their setting only
 * when the user confirms. The update rows exist only when `AppUpdateIface::available()` is true;
 * their subtitle follows `newestBuild()` through `bindNode`. The avatar label follows the stored
 * avatar through a listener that `chatGroup()` adds and the destructor removes, so that listener
 * exists for the page's whole life.
 */
#include "quorix_app/view/settings/app_settings_page.h"

#include "build_settings.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/colour_editor.h"
#include "quorix_app/view/settings/language_picker.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/funcs.h"
#include "tessel/node/r_nodes.h"
#include "tessel/update/app_update.h"
#include "tessel/view/account_card.h"
#include "tessel/view/input_dialog.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/store_switch.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::update::AppUpdateIface;
using tessel::view::switchRow;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

store::SettingStore& settings() { return store::Stores::setting(); }

constexpr int seedDotSize = 18;
constexpr int avatarMaxLength = 7;

// The theme modes by their stored number: follow the system, light, dark.
std::vector<std::string> themeModeNames() { return {lib().auto_(), lib().bright(), lib().dark()}; }

// Maps a stored mode to an index into `themeModeNames()`. For example, 1 and 2 map to themselves,
// while 0, 3 or -1 all map to 0, so unknown values show as following the system.
size_t themeModeIndex(int64_t stored) {
  return stored == 1 || stored == 2 ? static_cast<size_t>(stored) : 0;
}

tessel::Task<void> pickThemeMode(Gtk::Window* window, std::function<void()> closeScreen) {
  const auto chosen = co_await tessel::view::showPickSingleDialog(
      window, l10n.themeMode(), themeModeNames(), themeModeIndex(settings().themeMode().get()));
  // A cancelled dialog leaves the stored mode as it was.
  if (!chosen) co_return;
  // The chosen index is stored as the mode number. The settings screen is closed before the app is
  // notified to take on the new mode.
  settings().themeMode().set(static_cast<int64_t>(*chosen));
  closeScreen();
  tessel::RNodes::app().notify(true);
}

// Checks now, telling the user through the home screen as the check at start does.
void checkForUpdate() {
  // With no home screen there is nothing to report the result to, so no check is started.
  home::UiPort* screen = home::home().ui;
  if (!screen) return;
  // The check is passed through `Funcs::throttle` rather than spawned directly.
  tessel::Funcs::throttle([screen] { tessel::spawn(AppUpdateIface::doUpdate(*screen)); });
}

tessel::Task<void> joinBeta(bool on) {
  using tessel::update::AppUpdateChan;
  // The channel is set before the check, so the check that follows asks the newly chosen channel.
  tessel::update::AppUpdate::shared().setChan(on ? AppUpdateChan::beta : AppUpdateChan::stable);
  if (home::UiPort* screen = home::home().ui) tessel::spawn(AppUpdateIface::doUpdate(*screen));
  co_return;
}

// The dialog starts from the stored avatar and accepts at most `avatarMaxLength` (7) characters.
tessel::Task<void> editAvatar(Gtk::Window* window) {
  const auto avatar = co_await tessel::view::showInputDialog(
      window,
      {.title = lib().name(), .initial = settings().avatar().get(), .maxLength = avatarMaxLength});
  // Without a sign the user's messages would carry none.
  if (avatar && !avatar->empty()) settings().avatar().set(*avatar);
}

}  // namespace

AppSettingsPage::AppSettingsPage(std::function<void()> closeScreen)
    : closeScreen_(std::move(closeScreen)),
      seed_(l10n.themeColorSeed()),
      theme_(l10n.themeMode()),
      update_(l10n.autoCheckUpdate()),
      avatar_(lib().name()) {
  addGroup(appGroup());
  addGroup(chatGroup());
}

// Removes the listener `chatGroup()` added; `avatarStored_` is set there during construction.
AppSettingsPage::~AppSettingsPage() { avatarStored_->removeListener(onAvatarStored_); }

// Null while the page is not inside a window.
Gtk::Window* AppSettingsPage::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

Gtk::Widget& AppSettingsPage::appGroup() {
  tessel::view::PrefGroup group(lib().app());
  group.add(tessel::view::AccountCard::make().row());

  group.add(languageRow());

  seedDot_.set_size_request(seedDotSize, seedDotSize);
  // Reads the stored seed on every draw, so a redraw shows the current value. The low 24 bits are
  // taken as red, green and blue, and alpha is ignored. For example, 0xFF336699 gives 0x33/255 ≈
  // 0.2, 0x66/255 = 0.4 and 0x99/255 = 0.6.
  seedDot_.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cairo) {
    const auto argb = static_cast<uint32_t>(settings().themeColorSeed().get());
    cairo->set_source_rgb(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0);
    // A full circle centred in the 18×18 area with radius 9, so it fills the square edge to edge.
    cairo->arc(seedDotSize / 2.0, seedDotSize / 2.0, seedDotSize / 2.0, 0, 2 * G_PI);
    cairo->fill();
    return true;
  });
  seed_.addSuffix(seedDot_);
  seed_.onActivated(
      [this] { tessel::spawn(editColourSeed(window(), tessel::view::SnackBarHost::of(*this))); });
  group.add(seed_.widget());

  // The shown mode is read once here; after a pick the screen is closed rather than this value
  // refreshed.
  theme_.addValue(themeModeNames()[themeModeIndex(settings().themeMode().get())]);
  theme_.onActivated([this] { tessel::spawn(pickThemeMode(window(), closeScreen_)); });
  group.add(theme_.widget());

  // A build without an update source is updated by its package manager: nothing to check.
  if (AppUpdateIface::available()) {
    // The switch turns the check at start on and off; the row checks now.
    auto* autoCheck = Gtk::make_managed<tessel::view::StoreSwitch>(settings().autoCheckUpdate());
    autoCheck->toggle().get_accessible()->set_name(l10n.autoCheckUpdate());
    update_.addSuffix(*autoCheck);
    // Activating the row checks now, while the switch only sets whether the check runs at start.
    update_.onActivated(checkForUpdate);
    // `showVersion` reruns whenever `newestBuild()` changes, for as long as the row widget exists.
    tessel::view::bindNode(update_.widget(), AppUpdateIface::newestBuild(),
                           [this] { showVersion(); });
    showVersion();
    group.add(update_.widget());
    group.add(switchRow(l10n.joinBeta(), settings().joinBeta(), {}, joinBeta));
  }
  // The window's bars are built once, with or without the window buttons: said under it.
  tessel::view::ActionRow hideTitleBar(lib().hideTitleBar(), l10n.needRestart());
  group.add(tessel::view::addSwitch(hideTitleBar, settings().hideTitleBar()));
  // "cupertinoRoute" and "autoRmDupChat" change nothing here: no rows, the settings stay
  // for backups.
  return group.widget();
}

Gtk::Widget& AppSettingsPage::chatGroup() {
  tessel::view::PrefGroup group(l10n.chat());
  // Keeps the label `addValue` returns, so the listener below can change its text when the stored
  // avatar changes.
  avatarValue_ = &avatar_.addValue(settings().avatar().get());
  avatarValue_->get_style_context()->add_class("title-2");
  avatarStored_ = settings().avatar().listenable();
  onAvatarStored_ =
      tessel::RNode::listener([this] { avatarValue_->set_text(avatarStored_->value()); });
  avatarStored_->addListener(onAvatarStored_);
  avatar_.onActivated([this] { tessel::spawn(editAvatar(window())); });
  group.add(avatar_.widget());

  group.add(switchRow(l10n.genChatTitle(), settings().genTitle()));
  tessel::view::ExpanderRow autoScroll(l10n.autoScrollBottom());
  autoScroll.add(switchRow(l10n.onMsgCome(), settings().scrollBottom()));
  autoScroll.add(switchRow(l10n.onSwitchChat(), settings().scrollAfterSwitch()));
  group.add(autoScroll.widget());
  group.add(switchRow(l10n.scrollSwitchChat(), settings().scrollSwitchChat()));
  group.add(switchRow(l10n.softWrap(), settings().softWrap(), l10n.codeBlock()));
  // What answers show besides their text, and whether they tell the desktop.
  tessel::view::ExpanderRow answers(l10n.answers());
  answers.add(switchRow(l10n.showReasoning(), settings().showReasoning()));
  answers.add(switchRow(l10n.showUsage(), settings().showUsage()));
  answers.add(switchRow(l10n.notifyAnswers(), settings().notifyAnswers(), l10n.notifyAnswersTip()));
  group.add(answers.widget());

  tessel::view::ExpanderRow more(l10n.more());
  more.add(switchRow(l10n.saveErrChat(), settings().saveErrChat(), l10n.saveErrChatTip()));
  more.add(switchRow(l10n.deleteConfirm(), settings().confrimDel()));
  more.add(switchRow(l10n.compress(), settings().compressImg(), l10n.compressImgTip()));
  group.add(more.widget());
  return group.widget();
}

void AppSettingsPage::showVersion() {
  const std::string build = std::to_string(build_settings::buildNumber);
  // There are three cases. No known newest build shows the current build and a hint to click. A
  // newest build at or below ours counts as up to date: build 120 with newest 118 shows the
  // updated text. A higher one, such as 125, shows an update to v125.
  const std::optional<int64_t> newest = AppUpdateIface::newestBuild().value();
  if (!newest) {
    update_.setSubtitle(l10n.current() + " v" + build + ", " + l10n.clickToCheck());
  } else if (*newest <= build_settings::buildNumber) {
    update_.setSubtitle(lib().versionUpdated(build));
  } else {
    update_.setSubtitle(lib().versionHasUpdate(std::to_string(*newest)));
  }
}

}  // namespace quorix::view
