/*
 * A button that counts down once a second with a GLib timeout, labelling the seconds left in grey.
 * When the count reaches zero it shows its text in red. Clicks before then are ignored.
 */
#include "tessel/view/count_down_btn.h"

#include "tessel/view/view_style.h"

namespace tessel::view {

CountDownBtn::CountDownBtn(std::string text, std::function<void()> onTap, int seconds)
    : text_(std::move(text)), onTap_(std::move(onTap)), remaining_(seconds) {
  set_relief(Gtk::RELIEF_NONE);
  styleAs(*this, "grey-text");
  showRemaining();
  timer_ = SourceHandle(g_timeout_add(1000, &CountDownBtn::tick, this));
  show();
}

gboolean CountDownBtn::tick(gpointer self) {
  auto* button = static_cast<CountDownBtn*>(self);
  // With seconds 3, the label reads "3 s", then "2 s", then "1 s", and the text appears on the
  // third tick.
  --button->remaining_;
  button->showRemaining();
  // Returning G_SOURCE_REMOVE at zero stops the timeout.
  if (button->remaining_ > 0) return G_SOURCE_CONTINUE;
  button->timer_.release();
  return G_SOURCE_REMOVE;
}

void CountDownBtn::showRemaining() {
  if (remaining_ > 0) {
    set_label(std::to_string(remaining_) + " s");
    return;
  }
  // Reached once the count is spent; the grey style is swapped for the red one.
  set_label(text_);
  get_style_context()->remove_class("grey-text");
  styleAs(*this, "red-text");
}

void CountDownBtn::on_clicked() {
  // Runs onTap only once the count is exactly zero.
  if (ready() && onTap_) onTap_();
}

}  // namespace tessel::view
