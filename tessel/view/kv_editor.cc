/*
 * Implements the map editor page. data_ holds the working copy, and rows_ mirrors it with one card
 * per key inside a revealer, whose order list_ shows. Add and edit run as spawned coroutines: they
 * open a key/value dialog, refuse an empty key or value, update data_ first, and animate the row
 * in after rowDelay. Their weak pointer to alive_ stops them if the editor was destroyed in the
 * meantime. Delete removes the entry at once and folds its row away before dropping it from the
 * list, and save pops the navigator with data_.
 */
#include "tessel/view/kv_editor.h"

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <optional>

#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/fade_in.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace tessel::view {
namespace {

constexpr int rowAnimationMs = 250;
constexpr int sideInset = 17;
// The value field grows from one line up to five.
constexpr int valueMaxHeight = 5 * 22;

const l10n::LibLocalizations& lib() { return l10n::LibL10n::current(); }

// The key and value fields of the add and edit dialogs.
class PairForm : public Gtk::Box {
 public:
  PairForm(const std::string& key, const std::string& value)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
    key_.set_text(key);
    key_.set_activates_default(true);
    value_.get_buffer()->set_text(value);
    value_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    value_.set_left_margin(6);
    value_.set_right_margin(6);
    value_.set_top_margin(6);
    value_.set_bottom_margin(6);
    valueScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // Natural height lets the scroller grow with the text up to the max content height; past that,
    // the vertical scrollbar takes over.
    valueScroller_.set_propagate_natural_height(true);
    valueScroller_.set_max_content_height(valueMaxHeight);
    valueScroller_.set_shadow_type(Gtk::SHADOW_IN);
    valueScroller_.add(value_);
    pack_start(caption(lib().key()), Gtk::PACK_SHRINK);
    pack_start(key_, Gtk::PACK_SHRINK);
    pack_start(caption(lib().value()), Gtk::PACK_SHRINK);
    pack_start(valueScroller_, Gtk::PACK_SHRINK);
  }

  std::string key() const { return key_.get_text(); }
  std::string value() const { return value_.get_buffer()->get_text(); }

 private:
  static Gtk::Label& caption(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    styleAs(*label, "grey-text");
    return *label;
  }

  Gtk::Entry key_;
  Gtk::ScrolledWindow valueScroller_;
  Gtk::TextView value_;
};

// The pair the user entered, or none when the dialog was left another way than OK.
Task<std::optional<std::pair<std::string, std::string>>> askPair(Gtk::Window* parent,
                                                                 std::string title, std::string key,
                                                                 std::string value) {
  RoundDialog dialog(parent, title);
  auto* form = Gtk::make_managed<PairForm>(key, value);
  dialog.setChild(*form);
  dialog.addAction({lib().cancel()});
  dialog.addAction(Btnx::ok());
  // Only the okValue response counts as OK; any other way of leaving yields nothing.
  if (co_await dialog.run() != okValue) co_return std::nullopt;
  // The form is read here while the dialog that holds it still exists.
  co_return std::make_pair(form->key(), form->value());
}

// Replaces the value of `key` where it stands, or appends the pair.
void storePair(KvMap& data, const std::string& key, const std::string& value) {
  // Keys are matched in order and only the first match is replaced, so a map with a repeated key
  // updates only its first occurrence.
  const auto entry = std::find_if(data.begin(), data.end(),
                                  [&key](const auto& pair) { return pair.first == key; });
  if (entry != data.end()) {
    entry->second = value;
  } else {
    data.emplace_back(key, value);
  }
}

Task<void> showEmptyFailure(Gtk::Window* parent) {
  co_await showRoundDialog(parent, lib().fail(), lib().empty(), Btnx::oks());
}

}  // namespace

KvEditor::KvEditor(Navigator& navigator, const KvEditorArgs& args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(navigator),
      data_(args.data),
      bar_(lib().edit(), [&navigator] { navigator.pop(); }),
      list_(Gtk::ORIENTATION_VERTICAL) {
  // Save stays outermost, add beside it.
  bar_.addAction(save_, "object-select-symbolic", lib().ok());
  bar_.addAction(add_, "list-add-symbolic", lib().add());
  add_.signal_clicked().connect([this] { spawn(add(this, alive_)); });
  // Saving hands data_ to the navigator as this page's result.
  save_.signal_clicked().connect([this] { navigator_.pop(data_); });
  list_.set_margin_start(sideInset);
  list_.set_margin_end(sideInset);
  list_.set_margin_top(7);
  list_.set_margin_bottom(sideInset);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(list_);
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Initial rows appear without animation, one per entry, in the map's order; a repeated key
  // updates the existing row instead of adding one.
  for (const auto& [key, value] : data_) showPair(key, value, false);
}

Gtk::Window* KvEditor::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

std::vector<std::string> KvEditor::shownKeys() const {
  std::vector<std::string> keys;
  for (const Row& each : rows_) keys.push_back(each.key);
  return keys;
}

KvEditor::Row& KvEditor::row(const std::string& key) {
  // Callers must pass a key that has a row on screen.
  return *std::find_if(rows_.begin(), rows_.end(),
                       [&key](const Row& each) { return each.key == key; });
}

Gtk::Button& KvEditor::editButton(const std::string& key) { return *row(key).edit; }
Gtk::Button& KvEditor::deleteButton(const std::string& key) { return *row(key).remove; }

void KvEditor::showPair(const std::string& key, const std::string& value, bool animate) {
  const auto shown =
      std::find_if(rows_.begin(), rows_.end(), [&key](const Row& each) { return each.key == key; });
  // An existing row only changes its value label; its key and buttons stay as they were.
  if (shown != rows_.end()) {
    shown->value->set_text(value);
    return;
  }
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  styleAs(*card, "card-row");
  card->set_border_width(6);
  // Key and value share the width equally.
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  texts->set_homogeneous(true);
  auto* keyLabel = Gtk::make_managed<Gtk::Label>(key);
  auto* valueLabel = Gtk::make_managed<Gtk::Label>(value);
  for (Gtk::Label* label : {keyLabel, valueLabel}) {
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_margin_start(7);
    texts->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  }
  styleAs(*valueLabel, "grey-text");
  auto* editButton = Gtk::make_managed<Gtk::Button>();
  makeIconButton(*editButton, "document-edit-symbolic", lib().edit());
  auto* deleteButton = Gtk::make_managed<Gtk::Button>();
  makeIconButton(*deleteButton, "user-trash-symbolic", lib().delete_());
  // The handlers capture the key by value, so they keep acting on the key the row was built for
  // even after the map changes.
  editButton->signal_clicked().connect([this, key] { spawn(edit(this, alive_, key)); });
  deleteButton->signal_clicked().connect([this, key] { remove(key); });
  card->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*editButton, Gtk::PACK_SHRINK);
  card->pack_start(*deleteButton, Gtk::PACK_SHRINK);

  auto* revealer = Gtk::make_managed<Gtk::Revealer>();
  revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  // A first reveal with zero duration shows the row at once. The duration is then reset, so that a
  // later fold-away in hideRow still animates.
  revealer->set_transition_duration(animate ? rowAnimationMs : 0);
  revealer->set_margin_top(7);
  revealer->add(*card);
  list_.pack_start(*revealer, Gtk::PACK_SHRINK);
  revealer->show_all();
  revealer->set_reveal_child(true);
  revealer->set_transition_duration(rowAnimationMs);
  // A new row grows and fades in together.
  if (animate) fadeIn(*card, std::chrono::milliseconds(rowAnimationMs));
  rows_.push_back({key, revealer, valueLabel, editButton, deleteButton});
}

void KvEditor::remove(const std::string& key) {
  std::erase_if(data_, [&key](const auto& pair) { return pair.first == key; });
  hideRow(key);
}

void KvEditor::hideRow(const std::string& key) {
  const auto shown =
      std::find_if(rows_.begin(), rows_.end(), [&key](const Row& each) { return each.key == key; });
  if (shown == rows_.end()) return;
  Gtk::Revealer* revealer = shown->revealer;
  // The row leaves rows_ before it folds, so shownKeys and key lookups no longer see it while it
  // animates out.
  rows_.erase(shown);
  revealer->set_reveal_child(false);
  // The row leaves the list once it has folded away; tracking this page drops the removal
  // with it.
  Glib::signal_timeout().connect_once(
      sigc::bind(sigc::mem_fun(*this, &KvEditor::dropRow), revealer),
      revealer->get_transition_duration());
}

void KvEditor::dropRow(Gtk::Revealer* revealer) { list_.remove(*revealer); }

Task<void> KvEditor::add(KvEditor* self, std::weak_ptr<bool> alive) {
  Gtk::Window* parent = self->window();
  const auto pair = co_await askPair(parent, lib().add(), "", "");
  // Cancel, or a page destroyed while the dialog was open, ends the task without touching
  // anything.
  if (!pair || alive.expired()) co_return;
  // An empty key or value is refused with a failure dialog, and the dialog is not reopened;
  // nothing is stored.
  if (pair->first.empty() || pair->second.empty()) {
    co_await showEmptyFailure(parent);
    co_return;
  }
  storePair(self->data_, pair->first, pair->second);
  // data_ already holds the pair, so saving during this delay includes it even though its row has
  // not appeared.
  co_await sleepFor(rowDelay);
  if (alive.expired()) co_return;
  // If the key already had a row, showPair updates its value in place instead of adding a card.
  self->showPair(pair->first, pair->second, true);
}

Task<void> KvEditor::edit(KvEditor* self, std::weak_ptr<bool> alive, std::string key) {
  const auto entry = std::find_if(self->data_.begin(), self->data_.end(),
                                  [&key](const auto& pair) { return pair.first == key; });
  // A key deleted before this point has no entry, so no dialog opens.
  if (entry == self->data_.end()) co_return;
  Gtk::Window* parent = self->window();
  const auto pair = co_await askPair(parent, lib().edit(), key, entry->second);
  if (!pair || alive.expired()) co_return;
  if (pair->first.empty() || pair->second.empty()) {
    co_await showEmptyFailure(parent);
    co_return;
  }
  // The edited entry moves to the end, unless its new key names another entry, which
  // takes the value where it stands.
  std::erase_if(self->data_, [&key](const auto& each) { return each.first == key; });
  storePair(self->data_, pair->first, pair->second);
  co_await sleepFor(rowDelay);
  if (alive.expired()) co_return;
  // Example: editing a into b on [a, b] erases a and replaces b's value, then hides row a and
  // updates row b in place. Renaming a to a new key c instead hides a and appends c at the end.
  // Keeping key a re-adds it, so its row moves to the end.
  self->hideRow(key);
  self->showPair(pair->first, pair->second, true);
}

}  // namespace tessel::view
