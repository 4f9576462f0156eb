#pragma once

#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>

#include "tessel/async/task.h"
#include "tessel/node/r_node.h"
#include "tessel/store/store_property.h"

namespace tessel::view {

// A switch showing a stored boolean, redrawn when the stored value changes. A change the
// validator refuses is dropped; otherwise a spinner stands in while the callback runs, then
// the value is stored and the switch fades back in.
class StoreSwitch : public Gtk::Stack {
 public:
  using Validator = std::function<bool(bool value)>;
  using Callback = std::function<Task<void>(bool value)>;

  explicit StoreSwitch(store::StoreProperty<bool> property, Validator validator = {},
                       Callback callback = {});
  ~StoreSwitch() override;

  Gtk::Switch& toggle() { return switch_; }
  bool busy() const { return get_visible_child_name() == "busy"; }

 private:
  static Task<void> change(StoreSwitch* self, std::weak_ptr<bool> alive, bool value);
  bool onStateSet(bool value);
  void showStored();

  store::StoreProperty<bool> property_;
  Validator validator_;
  Callback callback_;
  Gtk::Switch switch_;
  Gtk::Spinner spinner_;
  std::unique_ptr<store::PropertyListenable<bool>> listenable_;
  RNode::Listener onStored_;
  // Work still running when the switch goes checks this before touching it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool showing_ = false;
};

}  // namespace tessel::view
