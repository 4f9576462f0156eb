/*
 * Lays out dialog forms on a Gtk::Grid, with end-aligned grey labels in column 0 and the field's
 * wrapped grey hints in column 1 of the same row.
 */
#include "quorix_app/view/widget/form_grid.h"

#include <pangomm/attrlist.h>

namespace quorix::view {

void spaceAsForm(Gtk::Grid& form) {
  form.set_row_spacing(8);
  form.set_column_spacing(12);
}

Gtk::Label& attachFieldLabel(Gtk::Grid& form, int row, const std::string& text, bool top) {
  // Managed, so the grid owns and frees the label, and the returned reference lives as long as the
  // grid.
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_halign(Gtk::ALIGN_END);
  if (top) {
    label->set_valign(Gtk::ALIGN_START);
    label->set_margin_top(6);
  }
  label->get_style_context()->add_class("dim-label");
  form.attach(*label, 0, row);
  return *label;
}

void attachFieldHint(Gtk::Grid& form, int row, const std::string& text, int widthChars,
                     bool small) {
  auto* hint = Gtk::make_managed<Gtk::Label>(text);
  hint->set_xalign(0);
  hint->set_line_wrap(true);
  hint->set_max_width_chars(widthChars);
  hint->get_style_context()->add_class("dim-label");
  if (small) {
    Pango::AttrList attributes;
    // Scales the hint's text by Pango's small factor instead of setting a fixed size.
    auto scale = Pango::Attribute::create_attr_scale(PANGO_SCALE_SMALL);
    attributes.insert(scale);
    hint->set_attributes(attributes);
  }
  form.attach(*hint, 1, row);
}

}  // namespace quorix::view
