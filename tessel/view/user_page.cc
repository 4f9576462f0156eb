/*
 * UserPage stacks a signed-out box holding the account card and a signed-in box holding the
 * avatar, the name and three action buttons. showState picks between them; it runs at construction
 * and whenever the user node changes. The buttons spawn static tasks that get the navigator, the
 * window and a weak alive flag instead of this, so a dialog may outlive the page. logout pops the
 * page only while the page is alive and no one is logged in. Rename edits the name behind a
 * loading dialog; delete asks behind a count-down OK button, then logs out.
 */
#include "tessel/view/user_page.h"

#include "tessel/async/spawn.h"
#include "tessel/backend/user_api.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/count_down_btn.h"
#include "tessel/view/input_dialog.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/pref_rows.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

using backend::UserApi;

constexpr guint crossFadeMs = 300;
constexpr int avatarSize = 96;
constexpr int spacing = 18;

const l10n::LibLocalizations& lib() { return l10n::LibL10n::current(); }

// Column buttons, with the icon above the text; only delete is red.
BtnArgs action(std::string text, const char* icon, bool red = false) {
  return {.text = std::move(text), .icon = icon, .type = BtnType::column, .red = red};
}

}  // namespace

Task<bool> confirmAnonymousLogout(Gtk::Window* window) {
  const auto chosen =
      co_await showRoundDialog(window, lib().attention(), lib().anonLoseDataTip(), Btnx::oks());
  // Dismissing the dialog gives none, which is unequal to okValue, so the answer is false.
  co_return chosen == okValue;
}

UserPage::UserPage(Navigator& navigator)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(navigator),
      bar_(lib().user(), [&navigator] { navigator.pop(); }),
      signedOut_(Gtk::ORIENTATION_VERTICAL),
      card_(AccountCard::make()),
      signedIn_(Gtk::ORIENTATION_VERTICAL, spacing),
      avatar_(avatarSize),
      actions_(Gtk::ORIENTATION_HORIZONTAL, spacing),
      logout_(action(lib().logout(), "system-log-out-symbolic")),
      rename_(action(lib().rename(), "document-edit-symbolic")),
      delete_(action(lib().delete_(), "user-trash-symbolic", true)) {
  PrefGroup account;
  account.add(card_.row());
  signedOut_.set_border_width(spacing);
  signedOut_.pack_start(account.widget(), Gtk::PACK_SHRINK);

  name_.get_style_context()->add_class("title-1");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  actions_.set_halign(Gtk::ALIGN_CENTER);
  actions_.pack_start(logout_, Gtk::PACK_SHRINK);
  actions_.pack_start(rename_, Gtk::PACK_SHRINK);
  actions_.pack_start(delete_, Gtk::PACK_SHRINK);
  signedIn_.set_valign(Gtk::ALIGN_CENTER);
  signedIn_.set_border_width(spacing);
  signedIn_.pack_start(avatar_, Gtk::PACK_SHRINK);
  signedIn_.pack_start(name_, Gtk::PACK_SHRINK);
  signedIn_.pack_start(actions_, Gtk::PACK_SHRINK);

  // window() is looked up at click time, so each dialog sits over the page's current top-level.
  logout_.signal_clicked().connect([this] { spawn(confirmLogout(&navigator_, alive_, window())); });
  rename_.signal_clicked().connect([this] { spawn(rename(window())); });
  delete_.signal_clicked().connect([this] { spawn(confirmDelete(&navigator_, alive_, window())); });

  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(crossFadeMs);
  stack_.add(signedOut_, "signedOut");
  stack_.add(signedIn_, "signedIn");
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The binding redraws on later changes; the direct call shows the right state from the start.
  bindNode(*this, UserApi::user(), [this] { showState(); });
  showState();
}

Gtk::Window* UserPage::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

void UserPage::showState() {
  // Read before anything is awaited.
  const std::optional<backend::User>& user = UserApi::user().value();
  // Signed out, the name and avatar keep their last values, hidden in the other page of the stack.
  if (user) {
    name_.set_text(user->name);
    avatar_.setAddress(user->avatar);
  }
  stack_.set_visible_child(user ? "signedIn" : "signedOut");
}

Task<void> UserPage::confirmLogout(Navigator* navigator, std::weak_ptr<bool> alive,
                                   Gtk::Window* window) {
  // No text: the title alone asks the question.
  const auto chosen = co_await showRoundDialog(window, lib().logout(), "", Btnx::oks());
  if (chosen == okValue) co_await logout(navigator, std::move(alive), window);
}

Task<void> UserPage::rename(Gtk::Window* window) {
  const std::optional<backend::User>& user = UserApi::user().value();
  const auto name = co_await showInputDialog(
      window, {.title = lib().rename(), .initial = user ? user->name : "", .hint = lib().name()});
  // A cancelled or empty name leaves the name as it was, and nothing is sent.
  if (!name || name->empty()) co_return;
  co_await showLoadingDialog(window, UserApi::edit(*name));
}

// Deleting only leaves the account here: the service is asked nothing.
Task<void> UserPage::confirmDelete(Navigator* navigator, std::weak_ptr<bool> alive,
                                   Gtk::Window* window) {
  const std::optional<backend::User>& user = UserApi::user().value();
  const std::string name = user && !user->name.empty() ? user->name : "???";
  RoundDialog dialog(window, lib().delete_());
  dialog.setText(lib().delFmt(name, lib().user()));
  // The dialog has no other action: it completes with okValue only through the count-down button,
  // and otherwise only by being dismissed.
  dialog.addActionWidget(
      *Gtk::make_managed<CountDownBtn>(lib().ok(), [&dialog] { dialog.close(okValue); }));
  if (co_await dialog.run() == okValue) co_await logout(navigator, std::move(alive), window);
}

Task<void> UserPage::logout(Navigator* navigator, std::weak_ptr<bool> alive, Gtk::Window* window) {
  // UserApi::logout gets a function it may call to ask about an anonymous account.
  co_await UserApi::logout([window] { return confirmAnonymousLogout(window); });
  // Declining the anonymous question keeps the account, and the page.
  if (!alive.expired() && !UserApi::loggedIn()) navigator->pop();
}

}  // namespace tessel::view
