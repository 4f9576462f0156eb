/*
 * Wraps libhandy preference rows and groups in small C++ classes. Each row is created through the
 * C API, then wrapped and marked managed, so the container it is added to takes ownership.
 * Callbacks live on the heap and are attached with destroy notifiers, which free them together
 * with the signal's closure. Titles are also set as accessible names, both on the rows and on the
 * controls that stand for them.
 */
#include "tessel/view/pref_rows.h"

#include <atkmm/object.h>
#include <handy.h>

#include "tessel/view/store_spin.h"
#include "tessel/view/store_switch.h"
#include "tessel/view/tip_text.h"
#include "tessel/view/view_style.h"

namespace tessel::view {
namespace {

Gtk::ListBoxRow* wrapRow(GtkWidget* row) {
  // Glib::wrap makes a C++ wrapper for the new row, and manage hands that wrapper to whichever
  // container the row joins.
  return Gtk::manage(static_cast<Gtk::ListBoxRow*>(Glib::wrap(GTK_LIST_BOX_ROW(row))));
}

// Names the first action row inside `widget`, internal children included, `title`.
bool nameInnerHeader(GtkWidget* widget, const std::string& title) {
  // Searches depth first and stops at the first action row it finds.
  if (HDY_IS_ACTION_ROW(widget)) {
    atk_object_set_name(gtk_widget_get_accessible(widget), title.c_str());
    return true;
  }
  // forall also visits internal children, which is how the expander's own header row is reached.
  if (!GTK_IS_CONTAINER(widget)) return false;
  struct Search {
    const std::string& title;
    bool found = false;
  } search{title};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* each = static_cast<Search*>(data);
        // Once a match is found, the remaining siblings are skipped.
        if (!each->found) each->found = nameInnerHeader(child, each->title);
      },
      &search);
  return search.found;
}

}  // namespace

ActionRow::ActionRow(const std::string& title, const std::string& subtitle)
    : row_(wrapRow(hdy_action_row_new())) {
  setTitle(title);
  setSubtitle(subtitle);
  row_->show_all();
}

void ActionRow::setTitle(const std::string& title) {
  hdy_preferences_row_set_title(HDY_PREFERENCES_ROW(row_->gobj()), title.c_str());
  // A screen reader reads the row by its title, not as a nameless list item.
  row_->get_accessible()->set_name(title);
}

void ActionRow::setSubtitle(const std::string& subtitle) {
  // An empty subtitle is passed as null, which clears the subtitle instead of setting an empty
  // string.
  hdy_action_row_set_subtitle(HDY_ACTION_ROW(row_->gobj()),
                              subtitle.empty() ? nullptr : subtitle.c_str());
}

void ActionRow::wrapSubtitle() {
  hdy_action_row_set_subtitle_lines(HDY_ACTION_ROW(row_->gobj()), 0);
}

void ActionRow::addPrefix(Gtk::Widget& prefix) {
  hdy_action_row_add_prefix(HDY_ACTION_ROW(row_->gobj()), prefix.gobj());
  prefix.show_all();
}

void ActionRow::addSuffix(Gtk::Widget& suffix) {
  // Centred vertically, so a suffix shorter than the row is not stretched to the row's full
  // height.
  suffix.set_valign(Gtk::ALIGN_CENTER);
  gtk_container_add(GTK_CONTAINER(row_->gobj()), suffix.gobj());
  suffix.show_all();
}

Gtk::Label& ActionRow::addValue(const std::string& text) {
  auto* value = Gtk::make_managed<Gtk::Label>(text);
  value->set_ellipsize(Pango::ELLIPSIZE_END);
  // Long values are capped at about 24 characters and end in an ellipsis, aligned right against
  // the row's end.
  value->set_max_width_chars(24);
  value->set_xalign(1);
  styleAs(*value, "grey-text");
  addSuffix(*value);
  return *value;
}

void ActionRow::addTip(const std::string& tip) { addSuffix(*Gtk::make_managed<TipButton>(tip)); }

void ActionRow::onActivated(std::function<void()> onActivated) {
  gtk_list_box_row_set_activatable(row_->gobj(), TRUE);
  // The callback lives on the heap; the destroy notifier passed below deletes it when the signal's
  // closure is released, so it lasts as long as the row.
  auto* held = new std::function<void()>(std::move(onActivated));
  g_signal_connect_data(
      row_->gobj(), "activated",
      G_CALLBACK(+[](HdyActionRow*, gpointer fn) { (*static_cast<std::function<void()>*>(fn))(); }),
      held, +[](gpointer fn, GClosure*) { delete static_cast<std::function<void()>*>(fn); },
      GConnectFlags(0));
}

struct ComboRow::Picking {
  std::function<void(int)> onChanged;
  bool quiet = false;
};

ComboRow::ComboRow(const std::string& title, const std::vector<std::string>& choices)
    : row_(wrapRow(hdy_combo_row_new())), picking_(new Picking) {
  hdy_preferences_row_set_title(HDY_PREFERENCES_ROW(row_->gobj()), title.c_str());
  row_->get_accessible()->set_name(title);
  // Each choice becomes a value object holding its string; the store keeps its own reference, so
  // the local one is dropped right away.
  GListStore* names = g_list_store_new(HDY_TYPE_VALUE_OBJECT);
  for (const std::string& choice : choices) {
    HdyValueObject* name = hdy_value_object_new_collect(G_TYPE_STRING, choice.c_str());
    g_list_store_append(names, name);
    g_object_unref(name);
  }
  hdy_combo_row_bind_name_model(
      HDY_COMBO_ROW(row_->gobj()), G_LIST_MODEL(names),
      reinterpret_cast<HdyComboRowGetNameFunc>(hdy_value_object_dup_string), nullptr, nullptr);
  g_object_unref(names);
  g_signal_connect_data(
      row_->gobj(), "notify::selected-index",
      G_CALLBACK(+[](HdyComboRow* row, GParamSpec*, gpointer data) {
        const auto* picking = static_cast<Picking*>(data);
        // quiet is true only while select() runs, so selections made from code do not reach
        // onChanged.
        if (!picking->quiet && picking->onChanged)
          picking->onChanged(hdy_combo_row_get_selected_index(row));
      }),
      picking_, +[](gpointer data, GClosure*) { delete static_cast<Picking*>(data); },
      GConnectFlags(0));
  row_->show_all();
}

int ComboRow::selected() const {
  return hdy_combo_row_get_selected_index(HDY_COMBO_ROW(row_->gobj()));
}

void ComboRow::select(int index) {
  // The notify signal is emitted during the set call itself, so raising quiet around that call is
  // enough to keep the callback silent.
  picking_->quiet = true;
  hdy_combo_row_set_selected_index(HDY_COMBO_ROW(row_->gobj()), index);
  picking_->quiet = false;
}

void ComboRow::onChanged(std::function<void(int)> onChanged) {
  picking_->onChanged = std::move(onChanged);
}

void ActionRow::setControl(Gtk::Widget& control) {
  // From here on, activating the row activates control.
  hdy_action_row_set_activatable_widget(HDY_ACTION_ROW(row_->gobj()), control.gobj());
  control.get_accessible()->set_name(
      hdy_preferences_row_get_title(HDY_PREFERENCES_ROW(row_->gobj())));
}

Gtk::ListBoxRow& addSwitch(ActionRow& row, store::StoreProperty<bool> property,
                           std::function<Task<void>(bool)> callback) {
  auto* toggle = Gtk::make_managed<StoreSwitch>(std::move(property), StoreSwitch::Validator(),
                                                std::move(callback));
  row.addSuffix(*toggle);
  row.setControl(toggle->toggle());
  return row.widget();
}

Gtk::ListBoxRow& switchRow(const std::string& title, store::StoreProperty<bool> property,
                           const std::string& tip, std::function<Task<void>(bool)> callback) {
  // ActionRow is only a handle: the row widget it wraps is managed, so the widget outlives this
  // local and is safe to return by reference.
  ActionRow row(title);
  if (!tip.empty()) row.addTip(tip);
  return addSwitch(row, std::move(property), std::move(callback));
}

Gtk::ListBoxRow& spinRow(const std::string& title, store::StoreProperty<int64_t> property,
                         int64_t lower, int64_t upper, const std::string& tip) {
  ActionRow row(title);
  if (!tip.empty()) row.addTip(tip);
  auto* spin = Gtk::make_managed<StoreSpin>(std::move(property), lower, upper);
  row.addSuffix(*spin);
  row.setControl(*spin);
  return row.widget();
}

ExpanderRow::ExpanderRow(const std::string& title) : row_(wrapRow(hdy_expander_row_new())) {
  hdy_preferences_row_set_title(HDY_PREFERENCES_ROW(row_->gobj()), title.c_str());
  row_->get_accessible()->set_name(title);
  // The header the person focuses and opens is a row of its own inside; a screen reader
  // reads that one, so it bears the title too.
  nameInnerHeader(GTK_WIDGET(row_->gobj()), title);
  // The expander row leaves its inner box alive when it is destroyed, and the box's styles
  // then answer theme changes for a widget that is gone; so the box goes with the row.
  g_signal_connect(row_->gobj(), "destroy", G_CALLBACK(+[](GtkWidget* row, gpointer) {
                     // Runs while the row is destroyed; the bin's child is the inner box, which is
                     // destroyed along with it.
                     if (GtkWidget* box = gtk_bin_get_child(GTK_BIN(row))) gtk_widget_destroy(box);
                   }),
                   nullptr);
  row_->show_all();
}

void ExpanderRow::add(Gtk::Widget& row) {
  gtk_container_add(GTK_CONTAINER(row_->gobj()), row.gobj());
  row.show();
}

PrefGroup::PrefGroup(const std::string& title)
    : group_(Gtk::manage(Glib::wrap(hdy_preferences_group_new()))) {
  // With an empty title the group gets no heading at all, rather than an empty one.
  if (!title.empty()) {
    hdy_preferences_group_set_title(HDY_PREFERENCES_GROUP(group_->gobj()), title.c_str());
  }
  group_->show();
}

void PrefGroup::setDescription(const std::string& description) {
  hdy_preferences_group_set_description(HDY_PREFERENCES_GROUP(group_->gobj()), description.c_str());
}

void PrefGroup::add(Gtk::Widget& row) {
  gtk_container_add(GTK_CONTAINER(group_->gobj()), row.gobj());
  // Only the row itself is shown; rows built here have already shown their own children.
  row.show();
}

}  // namespace tessel::view
