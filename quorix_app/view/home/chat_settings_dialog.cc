/*
 * Builds the dialog that onTapSetting shows: a list of switch rows for one chat, each tied to a
 * ChatSettingsEditor made for that chat's id. switchRow passes a flip to the editor and then
 * redraws its switch from the editor's settings node, so a switch shows what the editor holds
 * rather than the raw click. isOn maps each Switch to its field of chat::ChatSettings. The rows'
 * handlers keep references to the editor, which lives on the coroutine's frame until the dialog's
 * run completes.
 */
#include "quorix_app/view/home/chat_settings_dialog.h"

#include <gtkmm/listbox.h>
#include <gtkmm/switch.h>

#include "quorix_app/core/home/chat_settings_editor.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/pref_rows.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using home::ChatSettingsEditor;
using l10n::l10n;
using Switch = ChatSettingsEditor::Switch;

bool isOn(const chat::ChatSettings& settings, Switch which) {
  switch (which) {
    case Switch::headTailMode:
      return settings.headTailMode;
    case Switch::useTools:
      return settings.useTools;
    case Switch::ignoreContextConstraint:
      return settings.ignoreContextConstraint;
  }
  // Reached only for a value outside the three cases, which reads as off.
  return false;
}

// One row with a title, an optional explanation, and a switch that follows the editor.
Gtk::Widget& switchRow(ChatSettingsEditor& editor, Switch which, const std::string& title,
                       const std::string& subtitle = {}) {
  tessel::view::ActionRow row(title, subtitle);
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  // A flip asks the editor; the switch then shows what the editor holds, which may also
  // turn another row's switch off.
  sigc::connection flipped = toggle->signal_state_set().connect(
      [&editor, which](bool) {
        // Returning true stops GTK's default handler, so the switch's state changes only through
        // show below.
        editor.toggle(which);
        return true;
      },
      false);
  auto show = [&editor, which, toggle, flipped]() mutable {
    const bool on = isOn(editor.settings().value(), which);
    // Blocked so that setting the switch from the editor does not count as a flip and toggle the
    // setting a second time.
    flipped.block();
    toggle->set_active(on);
    toggle->set_state(on);
    flipped.unblock();
  };
  show();
  // Runs show again on every later change of the editor's settings.
  tessel::view::bindNode(*toggle, editor.settings(), show);
  row.addSuffix(*toggle);
  row.setControl(*toggle);
  return row.widget();
}

}  // namespace

tessel::Task<void> onTapSetting(Gtk::Window* parent) {
  const store::ChatRef chat = home::home().curChat();
  // No chat on screen, so no dialog is shown.
  if (!chat) {
    home::ui().showSnackBar(tessel::l10n::LibL10n::current().empty());
    co_return;
  }
  // Declared before the dialog, so it outlives the rows whose handlers refer to it.
  ChatSettingsEditor editor(chat->id);
  tessel::view::RoundDialog dialog(parent,
                                   l10n.current() + ": " + chat->name.value_or(l10n.untitled()));
  auto* rows = Gtk::make_managed<Gtk::ListBox>();
  rows->set_selection_mode(Gtk::SELECTION_NONE);
  rows->get_style_context()->add_class("content");
  rows->append(
      switchRow(editor, Switch::headTailMode, l10n.headTailMode(), l10n.headTailModeTip()));
  rows->append(switchRow(editor, Switch::useTools, l10n.tool()));
  rows->append(switchRow(editor, Switch::ignoreContextConstraint, l10n.ignoreContextConstraint()));
  rows->show_all();
  dialog.setChild(*rows);
  dialog.addAction({tessel::l10n::LibL10n::current().ok(), tessel::view::ActionStyle::suggested});
  // The result is not looked at, since each flip is already stored when it happens.
  co_await dialog.run();
}

}  // namespace quorix::view
