#include "tessel/view/store_spin.h"

namespace tessel::view {
namespace {

constexpr double pageStep = 5;

}  // namespace

StoreSpin::StoreSpin(store::StoreProperty<int64_t> property, int64_t lower, int64_t upper)
    : property_(std::move(property)),
      listenable_(property_.listenable()),
      onStored_(RNode::listener([this] { showStored(); })) {
  set_range(static_cast<double>(lower), static_cast<double>(upper));
  set_increments(1, pageStep);
  set_digits(0);
  set_numeric(true);
  set_valign(Gtk::ALIGN_CENTER);
  showStored();
  signal_value_changed().connect(sigc::mem_fun(*this, &StoreSpin::onValueChanged));
  listenable_->addListener(onStored_);
}

StoreSpin::~StoreSpin() { listenable_->removeListener(onStored_); }

void StoreSpin::showStored() {
  // Showing the stored value, or clamping it to the range, is no change of the person's.
  showing_ = true;
  set_value(static_cast<double>(listenable_->value()));
  showing_ = false;
}

void StoreSpin::onValueChanged() {
  if (!showing_) property_.set(get_value_as_int());
}

}  // namespace tessel::view
