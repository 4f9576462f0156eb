/*
 * Builds modal alert dialogs on Gtk::MessageDialog and awaits their answer from a coroutine.
 * RoundDialog collects buttons, text and child widgets; run() then presents the dialog and awaits
 * DialogResponse in a loop until a response counts as an answer or as an allowed dismissal. Hiding
 * the parent window marks the parent as gone and sends a delete response. showRoundDialog and
 * showPickSingleDialog each keep one dialog on the coroutine frame and turn its response into
 * their result.
 */
#include "tessel/view/round_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <algorithm>

#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/dialog_response.h"
#include "tessel/view/simple_markdown.h"

namespace tessel::view {
namespace {

// Border in pixels around the action buttons.
constexpr int actionInset = 17;
// Alert windows are narrow by default; links and lists need the room.
constexpr int minWidth = 400;

// Responses that carry an answer; the rest dismiss.
bool isCloseValue(int response) { return response >= 0 || response == okValue; }

}  // namespace

DialogAction Btnx::ok() { return {l10n::LibL10n::current().ok(), ActionStyle::suggested, okValue}; }

DialogAction Btnx::okRed() {
  return {l10n::LibL10n::current().ok(), ActionStyle::destructive, okValue};
}

RoundDialog::RoundDialog(Gtk::Window* parent, const std::string& title)
    : dialog_(std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MESSAGE_OTHER,
                                                   Gtk::BUTTONS_NONE, true)) {
  if (parent) {
    dialog_->set_transient_for(*parent);
    // An answer nobody can give any more is a dismissal.
    parentHidden_ = parent->signal_hide().connect([this] {
      parentGone_ = true;
      dialog_->response(Gtk::RESPONSE_DELETE_EVENT);
    });
  }
  dialog_->set_size_request(minWidth, -1);
  dialog_->get_action_area()->set_border_width(actionInset);
  // A screen reader announces the question by its title.
  dialog_->get_accessible()->set_name(title);
}

// Disconnecting stops the parent's hide handler from reaching this object once it is gone, in case
// the parent outlives the dialog.
RoundDialog::~RoundDialog() { parentHidden_.disconnect(); }

void RoundDialog::setText(const std::string& text) {
  // An empty secondary text would still leave its gap.
  if (!text.empty()) dialog_->set_secondary_text(text);
}

void RoundDialog::setChild(Gtk::Widget& child) {
  dialog_->get_message_area()->pack_start(child, Gtk::PACK_EXPAND_WIDGET);
  child.show_all();
}

int RoundDialog::addAction(const DialogAction& action) {
  // An action with its own closeValue answers with that value; any other answers with its
  // position, so the third action added without one answers 2. Every action counts toward the
  // position, including those with explicit values.
  const int index = action.closeValue.value_or(actionCount_);
  ++actionCount_;
  Gtk::Button* button = dialog_->add_button(action.label, index);
  switch (action.style) {
    case ActionStyle::normal:
      break;
    case ActionStyle::suggested:
      button->get_style_context()->add_class("suggested-action");
      // The suggested action also becomes the default response, the one Enter gives.
      dialog_->set_default_response(index);
      break;
    case ActionStyle::destructive:
      button->get_style_context()->add_class("destructive-action");
      break;
  }
  return index;
}

void RoundDialog::addActionWidget(Gtk::Widget& widget) {
  dialog_->get_action_area()->pack_end(widget, Gtk::PACK_SHRINK);
  widget.show_all();
}

void RoundDialog::setBarrierDismiss(bool dismiss) {
  barrierDismiss_ = dismiss;
  // Without barrier dismissal, the window's close button is removed as well.
  dialog_->set_deletable(dismiss);
}

void RoundDialog::close(int value) { dialog_->response(value); }

Task<std::optional<int>> RoundDialog::run() {
  while (true) {
    dialog_->present();
    const int response = co_await DialogResponse(*dialog_);
    // Non-negative responses and okValue are answers, and closedValue is a dismissal. Other
    // negative responses, such as Escape, dismiss only when barrier dismissal is on or the parent
    // has gone; otherwise the loop presents the dialog again.
    if (isCloseValue(response)) co_return response;
    if (response == closedValue) co_return std::nullopt;
    // Escape and the close button answer too; without barrier dismissal the dialog stays.
    if (barrierDismiss_ || parentGone_) co_return std::nullopt;
  }
}

Task<std::optional<int>> showRoundDialog(Gtk::Window* parent, std::string title, std::string text,
                                         std::vector<DialogAction> actions, bool barrierDismiss) {
  RoundDialog dialog(parent, title);
  dialog.setText(text);
  for (const DialogAction& action : actions) dialog.addAction(action);
  dialog.setBarrierDismiss(barrierDismiss);
  co_return co_await dialog.run();
}

Task<std::optional<size_t>> showPickSingleDialog(Gtk::Window* parent, std::string title,
                                                 std::vector<std::string> items,
                                                 std::optional<size_t> initial,
                                                 std::vector<DialogAction> actions) {
  RoundDialog dialog(parent, title);
  std::vector<int> actionResponses;
  for (const DialogAction& action : actions) actionResponses.push_back(dialog.addAction(action));
  // Cancel is added last and gets no closeValue, so its response is the number of actions added
  // before it, and item i answers cancel + 1 + i. With two plain actions answering 0 and 1, cancel
  // is 2 and item 0 answers 3.
  const int cancel = dialog.addAction({l10n::LibL10n::current().cancel()});

  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SELECTION_NONE);
  list->get_style_context()->add_class("frame");
  for (size_t i = 0; i < items.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->set_border_width(10);
    auto* label = Gtk::make_managed<Gtk::Label>(items[i]);
    label->set_xalign(0);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    if (initial == i) {
      auto* check = Gtk::make_managed<Gtk::Image>();
      check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
      row->pack_end(*check, Gtk::PACK_SHRINK);
    }
    list->append(*row);
    // append puts the box inside a ListBoxRow; that row is the parent named here, so a screen
    // reader reads out the item.
    row->get_parent()->get_accessible()->set_name(items[i]);
  }
  // Item i closes the dialog as the response after the actions; the item already chosen
  // closes it as a cancel, since nothing changes.
  list->signal_row_activated().connect([&dialog, initial, cancel](Gtk::ListBoxRow* row) {
    const auto index = static_cast<size_t>(row->get_index());
    dialog.close(initial == index ? cancel : cancel + 1 + static_cast<int>(index));
  });
  dialog.setChild(boundedScroller(*list, 360));

  const std::optional<int> response = co_await dialog.run();
  // With cancel at 2, a response of 4 maps to item 1, while the action that answers 1 maps to
  // items.size() + 1.
  if (!response || *response == cancel) co_return std::nullopt;
  if (const auto action = std::ranges::find(actionResponses, *response);
      action != actionResponses.end()) {
    // Actions are reported after the items, at items.size() plus their position in `actions`.
    co_return items.size() + static_cast<size_t>(action - actionResponses.begin());
  }
  co_return static_cast<size_t>(*response - cancel - 1);
}

Gtk::Widget& scrollingMarkdown(const std::string& markdown, int maxHeight) {
  auto* label = Gtk::make_managed<SimpleMarkdown>(markdown);
  label->set_xalign(0);
  label->set_can_focus(false);
  return boundedScroller(*label, maxHeight);
}

Gtk::ScrolledWindow& boundedScroller(Gtk::Widget& child, int maxHeight) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The scroller never scrolls sideways and scrolls vertically only past maxHeight; because
  // natural sizes propagate, shorter content makes the scroller just as tall as the content.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_width(true);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(maxHeight);
  scroller->add(child);
  return *scroller;
}

}  // namespace tessel::view
