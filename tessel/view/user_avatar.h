#pragma once

#include <gtkmm/image.h>
#include <gtkmm/stack.h>

#include <memory>
#include <optional>
#include <string>

#include "tessel/async/cancellable.h"
#include "tessel/async/task.h"
#include "tessel/view/picture.h"

namespace tessel::view {

// The account's picture, or the maker's anonymous one when it names none, with rounded
// corners; a person icon until it has loaded, and when it cannot be had. A click does
// nothing.
class UserAvatar : public Gtk::Stack {
 public:
  explicit UserAvatar(int size);

  // Shows the picture at `address`, or the anonymous one.
  void setAddress(const std::optional<std::string>& address);
  bool loaded() const { return get_visible_child_name() == "picture"; }

  // The picture of an account without one of its own.
  static std::string anonymousAddress();

 private:
  static Task<void> load(UserAvatar* self, std::weak_ptr<bool> alive, std::string source);

  Picture picture_;
  Gtk::Image placeholder_;
  std::string source_;
  std::unique_ptr<Cancellable> loading_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel::view
