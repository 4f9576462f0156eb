#pragma once

#include <gtkmm/spinbutton.h>

#include <cstdint>
#include <memory>

#include "tessel/node/r_node.h"
#include "tessel/store/store_property.h"

namespace tessel::view {

// A spin button showing a stored whole number from `lower` to `upper`, redrawn when the
// stored value changes. Every change the person makes is stored at once; a stored value out
// of range shows as the nearest end, and stays stored until the person changes it.
class StoreSpin : public Gtk::SpinButton {
 public:
  StoreSpin(store::StoreProperty<int64_t> property, int64_t lower, int64_t upper);
  ~StoreSpin() override;

 private:
  void showStored();
  void onValueChanged();

  store::StoreProperty<int64_t> property_;
  std::unique_ptr<store::PropertyListenable<int64_t>> listenable_;
  RNode::Listener onStored_;
  bool showing_ = false;
};

}  // namespace tessel::view
