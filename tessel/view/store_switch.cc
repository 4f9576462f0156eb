/*
 * StoreSwitch stacks a switch and a spinner. showStored copies the stored value into the switch's
 * position and state, with showing_ set so onStateSet ignores it; it runs at construction and
 * whenever the listenable reports a change. A change the person makes reaches onStateSet: the
 * validator may refuse it at once, or else change() runs as a spawned task. That task shows the
 * spinner, awaits the callback, stores the value unless the callback threw, and brings the switch
 * back. alive_ lets the task stop once the switch is gone.
 */
#include "tessel/view/store_switch.h"

#include "tessel/async/spawn.h"
#include "tessel/log/logger.h"
#include "tessel/view/fade_in.h"

namespace tessel::view {
namespace {

constexpr int spinnerSize = 50;

}  // namespace

StoreSwitch::StoreSwitch(store::StoreProperty<bool> property, Validator validator,
                         Callback callback)
    : property_(std::move(property)),
      validator_(std::move(validator)),
      callback_(std::move(callback)),
      listenable_(property_.listenable()),
      onStored_(RNode::listener([this] { showStored(); })) {
  switch_.set_valign(Gtk::ALIGN_CENTER);
  // Connected before the default handler, so returning true keeps GTK from setting the state; only
  // showStored sets it.
  switch_.signal_state_set().connect(sigc::mem_fun(*this, &StoreSwitch::onStateSet), false);
  spinner_.set_size_request(spinnerSize, spinnerSize);
  add(switch_, "switch");
  add(spinner_, "busy");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  set_hhomogeneous(false);
  set_vhomogeneous(false);
  showStored();
  listenable_->addListener(onStored_);
  show_all();
  // A stack shows only a child that is itself visible, so the switch is chosen after show_all.
  set_visible_child(switch_);
}

// Stops stored changes from reaching a switch that no longer exists.
StoreSwitch::~StoreSwitch() { listenable_->removeListener(onStored_); }

void StoreSwitch::showStored() {
  // Showing the stored state is no change of the user's.
  showing_ = true;
  const bool stored = property_.fetch();
  switch_.set_active(stored);
  // A change held back while the callback ran left the state behind the position.
  switch_.set_state(stored);
  showing_ = false;
}

bool StoreSwitch::onStateSet(bool value) {
  // Lets the default handler apply the state that showStored's own set_active raised.
  if (showing_) return false;
  if (validator_ && !validator_(value)) {
    showStored();
    return true;
  }
  // Returning true leaves the state where it was while the task runs; the task's closing
  // showStored brings it in line.
  spawn(change(this, alive_, value));
  return true;
}

Task<void> StoreSwitch::change(StoreSwitch* self, std::weak_ptr<bool> alive, bool value) {
  const std::string key = self->property_.key();
  self->spinner_.start();
  self->set_visible_child(self->spinner_);
  // With no callback, the change counts as applied at once.
  bool applied = true;
  if (self->callback_) {
    try {
      co_await self->callback_(value);
    } catch (...) {
      Loggers::app().warning("StoreSwitch(" + key + ")", std::current_exception());
      applied = false;
    }
  }
  // The switch may have been destroyed during the await; then neither the property nor any widget
  // is touched.
  if (alive.expired()) co_return;
  if (applied) self->property_.set(value);
  // A refused change shows the stored value again.
  self->showStored();
  self->spinner_.stop();
  self->set_visible_child(self->switch_);
  fadeIn(self->switch_);
}

}  // namespace tessel::view
