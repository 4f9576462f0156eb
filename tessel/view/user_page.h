#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <memory>

#include "tessel/async/task.h"
#include "tessel/view/account_card.h"
#include "tessel/view/btn.h"
#include "tessel/view/navigator.h"
#include "tessel/view/page_bar.h"
#include "tessel/view/user_avatar.h"

namespace tessel::view {

// The account's page: signed out, the account card; signed in, the user's picture and name
// with log out, rename and delete. The two states cross-fade.
class UserPage : public Gtk::Box {
 public:
  static constexpr const char* route = "/user";

  explicit UserPage(Navigator& navigator);

  PageBar& bar() { return bar_; }
  AccountCard& card() { return card_; }
  UserAvatar& avatar() { return avatar_; }
  Gtk::Label& nameLabel() { return name_; }
  Gtk::Button& logoutButton() { return logout_; }
  Gtk::Button& renameButton() { return rename_; }
  Gtk::Button& deleteButton() { return delete_; }
  bool showsUser() const { return stack_.get_visible_child_name() == "signedIn"; }

 private:
  static Task<void> confirmLogout(Navigator* navigator, std::weak_ptr<bool> alive,
                                  Gtk::Window* window);
  static Task<void> rename(Gtk::Window* window);
  static Task<void> confirmDelete(Navigator* navigator, std::weak_ptr<bool> alive,
                                  Gtk::Window* window);
  // Leaves the account, asking first when it is anonymous; then closes the page unless it
  // was closed meanwhile.
  static Task<void> logout(Navigator* navigator, std::weak_ptr<bool> alive, Gtk::Window* window);
  void showState();
  Gtk::Window* window();

  Navigator& navigator_;
  PageBar bar_;
  Gtk::Stack stack_;
  Gtk::Box signedOut_;
  AccountCard& card_;
  Gtk::Box signedIn_;
  UserAvatar avatar_;
  Gtk::Label name_;
  Gtk::Box actions_;
  Btn logout_;
  Btn rename_;
  Btn delete_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Asks whether to leave an anonymous account, whose data is lost with it; true only when
// the person chose OK.
Task<bool> confirmAnonymousLogout(Gtk::Window* window);

}  // namespace tessel::view
