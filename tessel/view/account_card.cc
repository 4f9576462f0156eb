#include "tessel/view/account_card.h"

#include <gtkmm/listbox.h>
#include <handy.h>

#include "tessel/async/spawn.h"
#include "tessel/backend/user_api.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/pfs.h"
#include "tessel/utils/format.h"
#include "tessel/utils/source_handle.h"
#include "tessel/utils/strings.h"
#include "tessel/view/error_view.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/navigator.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/view_style.h"

namespace tessel::view {
namespace {

using backend::UserApi;

constexpr guint signInPendingMs = 30'000;
constexpr guint crossFadeMs = 300;
constexpr int avatarSize = 40;

const l10n::LibLocalizations& lib() { return l10n::LibL10n::current(); }

// Clears the pending sign-in 30 s after it started.
SourceHandle& signInTimer() {
  static SourceHandle timer;
  return timer;
}

void endPendingSignIn() {
  signInTimer() = SourceHandle();
  if (AccountCard::signInPending().value()) AccountCard::signInPending().setValue(false);
}

// Whatever was on the clipboard, a token the service refuses would sign nothing in and only
// break uploads: it is forgotten before the failure is shown.
Task<void> signInWith(std::string token) {
  co_await UserApi::storeToken(std::move(token));
  std::exception_ptr failure;
  try {
    co_await UserApi::refresh();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  co_await UserApi::logout([]() -> Task<bool> { co_return true; });
  std::rethrow_exception(failure);
}

}  // namespace

VNode<bool>& AccountCard::signInPending() {
  static VNode<bool> pending(false);
  return pending;
}

AccountCard& AccountCard::make() {
  // A preferences row, for a group to take it into its list.
  auto* row = Gtk::manage(
      static_cast<Gtk::ListBoxRow*>(Glib::wrap(GTK_LIST_BOX_ROW(hdy_preferences_row_new()))));
  hdy_preferences_row_set_title(HDY_PREFERENCES_ROW(row->gobj()), lib().user().c_str());
  row->get_accessible()->set_name(lib().user());
  return *Gtk::make_managed<AccountCard>(*row);
}

AccountCard::AccountCard(Gtk::ListBoxRow& row)
    : row_(row), signedOut_(lib().login(), lib().loginTip()), signedIn_(""), avatar_(avatarSize) {
  paste_.set_label(lib().paste() + " Token");
  paste_.set_no_show_all(true);
  paste_.signal_clicked().connect([this] { spawn(pasteToken(window())); });
  signedOut_.addSuffix(paste_);
  styleAs(signedIn_.widget(), "bold-title");
  signedIn_.addPrefix(avatar_);
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(crossFadeMs);
  // Only the outer row takes focus and clicks.
  signedOut_.widget().set_can_focus(false);
  signedIn_.widget().set_can_focus(false);
  add(signedOut_.widget(), "signedOut");
  add(signedIn_.widget(), "signedIn");
  row_.add(*this);
  row_.show_all();

  // The list box the row stands in tells of clicks; the inner rows are only its faces.
  row_.set_activatable(true);
  row_.signal_parent_changed().connect([this](Gtk::Widget*) {
    activated_.disconnect();
    auto* list = dynamic_cast<Gtk::ListBox*>(row_.get_parent());
    if (!list) return;
    // Ends with the card, as a member function of a trackable object.
    activated_ =
        list->signal_row_activated().connect(sigc::mem_fun(*this, &AccountCard::onRowActivated));
  });
  bindNode(*this, UserApi::user(), [this] { showState(); });
  bindNode(*this, signInPending(), [this] { showState(); });
  showState();
}

void AccountCard::onRowActivated(Gtk::ListBoxRow* row) {
  if (row == &row_) tap();
}

Gtk::Window* AccountCard::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

void AccountCard::showState() {
  const std::optional<backend::User>& user = UserApi::user().value();
  paste_.set_visible(!user && signInPending().value());
  if (user) {
    signedIn_.setTitle(user->name);
    signedIn_.setSubtitle(user->oauth ? upperFirst(*user->oauth) : "null");
    avatar_.setAddress(user->avatar);
  }
  set_visible_child(user ? "signedIn" : "signedOut");
}

void AccountCard::tap() {
  if (UserApi::user().value()) {
    if (Navigator* navigator = Navigator::of(*this)) navigator->go("/user");
    return;
  }
  if (!signInPending().value()) spawn(signIn(window()));
}

Task<void> AccountCard::signIn(Gtk::Window* window) {
  std::exception_ptr failure;
  try {
    co_await UserApi::login();
    signInPending().setValue(true);
    signInTimer() = SourceHandle(g_timeout_add(
        signInPendingMs,
        +[](gpointer) {
          signInTimer().release();
          endPendingSignIn();
          return G_SOURCE_REMOVE;
        },
        nullptr));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  co_await showErrDialog(window, failure);
}

Task<void> AccountCard::pasteToken(Gtk::Window* window) {
  const std::optional<std::string> pasted = co_await platform::Pfs::paste();
  // A copied token often comes with the line break after it.
  const std::string token(trimmed(pasted.value_or("")));
  if (token.empty()) co_return;
  endPendingSignIn();
  co_await showLoadingDialog(window, signInWith(token));
}

}  // namespace tessel::view
