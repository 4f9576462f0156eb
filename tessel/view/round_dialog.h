#pragma once

#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/async/task.h"

namespace tessel::view {

enum class ActionStyle { normal, suggested, destructive };

// What an OK button closes its dialog with: the answer yes.
inline constexpr int okValue = Gtk::RESPONSE_OK;
// What a button without a close value closes its dialog with: nothing. Unlike Escape, it
// closes a dialog that the barrier does not dismiss.
inline constexpr int closedValue = Gtk::RESPONSE_CLOSE;

struct DialogAction {
  std::string label;
  ActionStyle style = ActionStyle::normal;
  // What choosing it completes run() with; its index when unset.
  std::optional<int> closeValue;
};

// The OK action, closing with okValue, and action rows holding only it; the red forms
// confirm something destructive.
struct Btnx {
  static DialogAction ok();
  static DialogAction okRed();
  static std::vector<DialogAction> oks() { return {ok()}; }
  static std::vector<DialogAction> okReds() { return {okRed()}; }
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
  // Adds a button; what run() completes with when it is chosen: its close value, or its
  // index among the actions.
  int addAction(const DialogAction& action);
  // Places `widget` (managed) after the actions; it closes the dialog itself, by close().
  void addActionWidget(Gtk::Widget& widget);
  // Off: closing the window or pressing Escape does not dismiss it; only an action does,
  // or its parent closing.
  void setBarrierDismiss(bool dismiss);
  // Ends run() with `value`, as a button with that close value would.
  void close(int value);

  Gtk::Window& window() { return *dialog_; }

  // Shows the dialog and completes with the close value of the chosen action or button, or
  // none when it was dismissed, including by its parent window going away.
  Task<std::optional<int>> run();

 private:
  std::unique_ptr<Gtk::MessageDialog> dialog_;
  sigc::connection parentHidden_;
  bool barrierDismiss_ = true;
  bool parentGone_ = false;
  int actionCount_ = 0;
};

// A round dialog with `text` and `actions`; the close value of the chosen action, or none.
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

// `markdown` rendered in a box that scrolls once it is taller than `maxHeight`; selectable.
Gtk::Widget& scrollingMarkdown(const std::string& markdown, int maxHeight = 360);

// `child` in a box as wide as `child` wants, that scrolls up and down once `child` is taller
// than `maxHeight`: a dialog's body that grows with its content up to a bound.
Gtk::ScrolledWindow& boundedScroller(Gtk::Widget& child, int maxHeight);

}  // namespace tessel::view
