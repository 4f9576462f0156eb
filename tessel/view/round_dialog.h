#pragma once

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/async/task.h"

namespace tessel::view {

enum class ActionStyle { normal, suggested, destructive };

struct DialogAction {
  std::string label;
  ActionStyle style = ActionStyle::normal;
};

// A modal alert window over `parent` with a title, an optional text and content, and a row
// of actions. It is shown and awaited by run(), which never blocks the main loop.
class RoundDialog {
 public:
  RoundDialog(Gtk::Window* parent, const std::string& title);
  RoundDialog(const RoundDialog&) = delete;
  RoundDialog& operator=(const RoundDialog&) = delete;
  ~RoundDialog();

  void setText(const std::string& text);
  // Places `child` (managed) under the text.
  void setChild(Gtk::Widget& child);
  // Adds a button; its index is what run() completes with when it is chosen.
  int addAction(const DialogAction& action);
  // Off: closing the window or pressing Escape does not dismiss it; only an action does,
  // or its parent closing.
  void setBarrierDismiss(bool dismiss);
  // Ends run() as if the action with `index` had been chosen.
  void close(int index);

  Gtk::Window& window() { return *dialog_; }

  // Shows the dialog and completes with the index of the chosen action, or none when it
  // was dismissed, including by its parent window going away.
  Task<std::optional<int>> run();

 private:
  std::unique_ptr<Gtk::MessageDialog> dialog_;
  sigc::connection parentHidden_;
  bool barrierDismiss_ = true;
  bool parentGone_ = false;
  int actionCount_ = 0;
};

// A round dialog with `text` and `actions`; the index of the chosen action, or none.
Task<std::optional<int>> showRoundDialog(Gtk::Window* parent, std::string title, std::string text,
                                         std::vector<DialogAction> actions,
                                         bool barrierDismiss = true);

// A list of `items` to choose one from, `initial` marked; choosing another item closes the
// dialog at once. The chosen index, or none when dismissed. Buttons for `actions` sit
// beside the cancel button; choosing action k completes with items.size() + k.
Task<std::optional<size_t>> showPickSingleDialog(Gtk::Window* parent, std::string title,
                                                 std::vector<std::string> items,
                                                 std::optional<size_t> initial,
                                                 std::vector<DialogAction> actions = {});

// `text` in a box that scrolls once it is taller than `maxHeight`; selectable.
Gtk::Widget& scrollingText(const std::string& text, int maxHeight = 360);

}  // namespace tessel::view
