#pragma once

#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessel/store/store_property.h"

namespace tessel::view {

// The rows and groups of a settings screen, made of libhandy's own widgets so that they
// look and adapt like the desktop's settings. Every widget made here is managed: the group
// or page it is added to owns it.

// A row with a title, an optional subtitle and widgets at its end.
class ActionRow {
 public:
  explicit ActionRow(const std::string& title, const std::string& subtitle = {});

  Gtk::ListBoxRow& widget() { return *row_; }
  void setTitle(const std::string& title);
  void setSubtitle(const std::string& subtitle);
  // Wraps the subtitle onto as many lines as it needs instead of cutting it short.
  void wrapSubtitle();
  // Adds `prefix` before the title, such as an icon or a picture.
  void addPrefix(Gtk::Widget& prefix);
  // Adds `suffix` at the row's end, after those added before.
  void addSuffix(Gtk::Widget& suffix);
  // Adds a grey text at the row's end; the label, to change its text later.
  Gtk::Label& addValue(const std::string& text);
  // A grey help icon at the end that shows `tip` in a note.
  void addTip(const std::string& tip);
  // Makes the whole row a button that runs `onActivated`.
  void onActivated(std::function<void()> onActivated);
  // Makes `control`, at the row's end or inside a suffix, what a click on the row works, and
  // names it after the row, since screen readers do not read the row's title out for it.
  void setControl(Gtk::Widget& control);

 private:
  Gtk::ListBoxRow* row_;
};

// A row that picks one of its choices from a list that drops down from it.
class ComboRow {
 public:
  ComboRow(const std::string& title, const std::vector<std::string>& choices);

  Gtk::ListBoxRow& widget() { return *row_; }
  int selected() const;
  // Shows `index` as picked without calling the change callback.
  void select(int index);
  // Runs `onChanged` with the index the person picks.
  void onChanged(std::function<void(int)> onChanged);

 private:
  struct Picking;
  Gtk::ListBoxRow* row_;
  // Owned by the row's signal, which lives as long as the row.
  Picking* picking_;
};

// Gives `row` a switch at its end that shows and writes `property`; a click anywhere on the
// row flips it. `callback` runs after a change, before the value is stored (see
// StoreSwitch).
Gtk::ListBoxRow& addSwitch(ActionRow& row, store::StoreProperty<bool> property,
                           std::function<Task<void>(bool)> callback = {});
// A row titled `title`, with the help `tip` when given, and a switch for `property`.
Gtk::ListBoxRow& switchRow(const std::string& title, store::StoreProperty<bool> property,
                           const std::string& tip = {},
                           std::function<Task<void>(bool)> callback = {});

// A row titled `title`, with the help `tip` when given, and a spin button for `property` from
// `lower` to `upper` (see StoreSpin).
Gtk::ListBoxRow& spinRow(const std::string& title, store::StoreProperty<int64_t> property,
                         int64_t lower, int64_t upper, const std::string& tip = {});

// A row that opens to show the rows added to it; collapsed at first.
class ExpanderRow {
 public:
  explicit ExpanderRow(const std::string& title);

  Gtk::ListBoxRow& widget() { return *row_; }
  void add(Gtk::Widget& row);

 private:
  Gtk::ListBoxRow* row_;
};

// A titled group of rows on one card.
class PrefGroup {
 public:
  explicit PrefGroup(const std::string& title = {});

  Gtk::Widget& widget() { return *group_; }
  // A dim line under the title that says what the group holds.
  void setDescription(const std::string& description);
  void add(Gtk::Widget& row);

 private:
  Gtk::Widget* group_;
};

}  // namespace tessel::view
