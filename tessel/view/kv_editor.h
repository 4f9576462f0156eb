#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/view/navigator.h"
#include "tessel/view/page_bar.h"

namespace tessel::view {

// A text-to-text map in its order.
using KvMap = std::vector<std::pair<std::string, std::string>>;

struct KvEditorArgs {
  KvMap data;
};

inline constexpr AppRouteArg<KvEditorArgs, KvMap> kvEditorRoute{"/kv_editor"};

// Edits a copy of a map: adds, edits and deletes entries, each on a card. Saving closes the
// page with the edited map; leaving otherwise closes it with nothing.
class KvEditor : public Gtk::Box {
 public:
  // How long after its dialog closed an added or edited row appears.
  static constexpr std::chrono::milliseconds rowDelay{150};

  KvEditor(Navigator& navigator, const KvEditorArgs& args);

  const KvMap& data() const { return data_; }
  Gtk::Button& addButton() { return add_; }
  Gtk::Button& saveButton() { return save_; }
  PageBar& bar() { return bar_; }

  // The keys of the rows on screen, in order; a row on its way out is gone.
  std::vector<std::string> shownKeys() const;
  Gtk::Button& editButton(const std::string& key);
  Gtk::Button& deleteButton(const std::string& key);

 private:
  struct Row {
    std::string key;
    Gtk::Revealer* revealer;
    Gtk::Label* value;
    Gtk::Button* edit;
    Gtk::Button* remove;
  };

  static Task<void> add(KvEditor* self, std::weak_ptr<bool> alive);
  static Task<void> edit(KvEditor* self, std::weak_ptr<bool> alive, std::string key);
  // Shows the pair in place when its key has a row, else as a new row at the end.
  void showPair(const std::string& key, const std::string& value, bool animate);
  void remove(const std::string& key);
  void hideRow(const std::string& key);
  void dropRow(Gtk::Revealer* revealer);
  Row& row(const std::string& key);
  Gtk::Window* window();

  Navigator& navigator_;
  KvMap data_;
  Gtk::Button add_;
  Gtk::Button save_;
  PageBar bar_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_;
  std::vector<Row> rows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel::view
