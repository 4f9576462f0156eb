#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include "tessel/view/multi_list.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// The current profile, edited field by field: name and the other profiles, balance, the API
// its service speaks with the fields that API needs, key, address, models, prompts and
// history length. Every edit makes a new current profile, so
// the next request of every chat uses it.
class ProfilePage : public tessel::view::MultiList {
 public:
  ProfilePage();

  Gtk::Button& addButton() { return add_; }
  Gtk::Button& renameButton() { return rename_; }
  Gtk::Button& switchButton() { return switch_; }
  Gtk::Button& deleteButton() { return delete_; }
  Gtk::Button& refreshBalanceButton() { return refreshBalance_; }
  bool balanceLoading() const { return balanceState_.get_visible_child() == &balanceSpinner_; }

 private:
  void showProfile();
  void showBalance();
  Gtk::Window* window();

  tessel::view::ActionRow profile_;
  tessel::view::ActionRow balance_;
  tessel::view::ComboRow apiKind_;
  tessel::view::ActionRow key_;
  tessel::view::ActionRow url_;
  tessel::view::ActionRow chatModel_;
  tessel::view::ActionRow imageModel_;
  tessel::view::ActionRow speechModel_;
  tessel::view::ActionRow prompt_;
  tessel::view::ActionRow historyLen_;
  tessel::view::ActionRow titlePrompt_;
  tessel::view::ActionRow contextLength_;
  tessel::view::ActionRow thinkingBudget_;
  tessel::view::ActionRow presets_;
  tessel::view::ActionRow extraBody_;
  Gtk::Button gemini_;
  Gtk::Button add_;
  Gtk::Button rename_;
  Gtk::Button switch_;
  Gtk::Button delete_;
  Gtk::Button refreshBalance_;
  Gtk::Spinner balanceSpinner_;
  Gtk::Stack balanceState_;
  Gtk::Label* keyValue_;
  Gtk::Label* urlValue_;
  Gtk::Label* chatModelValue_;
  Gtk::Label* imageModelValue_;
  Gtk::Label* speechModelValue_;
  Gtk::Label* promptValue_;
  Gtk::Label* historyLenValue_;
  Gtk::Label* titlePromptValue_;
  Gtk::Label* contextLengthValue_;
  Gtk::Label* thinkingBudgetValue_;
  Gtk::Label* extraBodyValue_;
};

}  // namespace quorix::view
