#pragma once

#include <gtkmm/button.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include "tessel/async/task.h"
#include "tessel/node/v_node.h"
#include "tessel/view/pref_rows.h"
#include "tessel/view/user_avatar.h"

namespace tessel::view {

// The account as a settings row. Signed out: a click signs in through the browser, and for
// 30 s after a sign-in started the row offers to paste the token instead, for a desktop the
// service's callback does not reach. Signed in: the user's picture, name and identity
// service; a click opens the user page. The two states cross-fade.
class AccountCard : public Gtk::Stack {
 public:
  // Managed, in a managed settings row of its own.
  static AccountCard& make();
  // Use make(): `row` holds the card.
  explicit AccountCard(Gtk::ListBoxRow& row);

  // The settings row the card stands in, to add to a group.
  Gtk::ListBoxRow& row() { return row_; }
  // What a click on the row does.
  void tap();
  Gtk::Button& pasteButton() { return paste_; }
  bool showsUser() const { return get_visible_child_name() == "signedIn"; }
  ActionRow& signedInRow() { return signedIn_; }
  UserAvatar& avatar() { return avatar_; }

  // Whether a sign-in started here less than 30 s ago; shared by every card.
  static VNode<bool>& signInPending();

 private:
  void onRowActivated(Gtk::ListBoxRow* row);
  static Task<void> signIn(Gtk::Window* window);
  static Task<void> pasteToken(Gtk::Window* window);
  void showState();
  Gtk::Window* window();

  Gtk::ListBoxRow& row_;
  ActionRow signedOut_;
  ActionRow signedIn_;
  Gtk::Button paste_;
  UserAvatar avatar_;
  sigc::connection activated_;
};

}  // namespace tessel::view
