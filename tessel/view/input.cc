/*
 * Builds a multi-line text field inside a scroller, with a placeholder label laid over it. The
 * field's height follows the font's line height between a minimum and a maximum number of lines.
 * Each buffer change shows or hides the placeholder and emits changed_. The context menu gains a
 * clear entry while the field holds text.
 */
#include "tessel/view/input.h"

#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

namespace tessel::view {

Input::Input(const std::string& label, int minLines, int maxLines, std::string clearLabel)
    : clearLabel_(std::move(clearLabel)), minLines_(minLines), maxLines_(maxLines) {
  scroller_.get_style_context()->add_class("input-card");
  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus instead of being typed into the field.
  field_.set_accepts_tab(false);
  field_.set_top_margin(8);
  field_.set_bottom_margin(8);
  field_.set_left_margin(13);
  field_.set_right_margin(13);
  field_.set_input_hints(Gtk::INPUT_HINT_SPELLCHECK | Gtk::INPUT_HINT_WORD_COMPLETION);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Because the natural height is propagated, the scroller grows with the text up to its maximum
  // content height and scrolls beyond it.
  scroller_.set_propagate_natural_height(true);
  scroller_.add(field_);
  add(scroller_);

  placeholder_.set_text(label);
  // The label is shown only while the field is empty; screen readers always need it.
  field_.get_accessible()->set_name(label);
  placeholder_.set_halign(Gtk::ALIGN_START);
  placeholder_.set_valign(Gtk::ALIGN_START);
  placeholder_.set_margin_start(13);
  placeholder_.set_margin_top(8);
  placeholder_.get_style_context()->add_class("dim-label");
  add_overlay(placeholder_);
  // Clicks go through the label to the field under it.
  set_overlay_pass_through(placeholder_, true);

  field_.get_buffer()->signal_changed().connect([this] {
    // The placeholder is visible only while the buffer holds no characters.
    placeholder_.set_visible(field_.get_buffer()->size() == 0);
    changed_.emit();
  });
  field_.signal_populate_popup().connect([this](Gtk::Menu* menu) { addClearEntry(menu); });
  // A style change can change the font, so the line height is measured again.
  field_.signal_style_updated().connect([this] { fitHeight(); });
  fitHeight();
  show_all();
}

std::string Input::text() const { return field_.get_buffer()->get_text(); }

void Input::setText(const std::string& text) { field_.get_buffer()->set_text(text); }

// The field's height follows its lines between the two limits, measured in the font's
// line height.
void Input::fitHeight() {
  const Pango::FontMetrics metrics =
      field_.get_pango_context()->get_metrics(field_.get_pango_context()->get_font_description());
  // Example: an ascent of 15 px and a descent of 4 px, in Pango units, give 19 px per line. With
  // minLines 1, maxLines 5 and margins of 8 + 8, the scroller is 35 to 111 px tall.
  const int line = (metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE;
  const int padding = field_.get_top_margin() + field_.get_bottom_margin();
  scroller_.set_min_content_height(line * minLines_ + padding);
  scroller_.set_max_content_height(line * maxLines_ + padding);
}

void Input::addClearEntry(Gtk::Menu* menu) {
  // An empty field gets no clear entry in its menu.
  if (field_.get_buffer()->size() == 0) return;
  menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  auto* clear = Gtk::make_managed<Gtk::MenuItem>(clearLabel_);
  // Clearing through setText fires the buffer's changed signal, which shows the placeholder again
  // and emits changed_.
  clear->signal_activate().connect([this] { setText(""); });
  menu->append(*clear);
  menu->show_all();
}

}  // namespace tessel::view
