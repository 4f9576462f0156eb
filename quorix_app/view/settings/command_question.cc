/*
 * Asks before a tool server's program runs. When `needsConfirmation` says no, it returns true at
 * once with no dialog. Otherwise it shows the command line, the working folder and the environment
 * names in read-only monospace views inside a scroller capped at 420 pixels. Choosing to run
 * records the confirmation with the command line before returning true.
 */
#include "quorix_app/view/settings/command_question.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include "quorix_app/core/tool_servers/server_store.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/strings.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::view::ActionStyle;

constexpr int textMargin = 6;
constexpr int bodyMaxHeight = 420;

Gtk::Label& heading(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("dim-label");
  return *label;
}

// The text as it stands, in full, in a monospace box one can select from.
Gtk::Widget& verbatim(const std::string& label, const std::string& text) {
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->get_buffer()->set_text(text);
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_monospace(true);
  // Wraps at any character, so long unbroken paths and arguments stay within the dialog's width.
  view->set_wrap_mode(Gtk::WRAP_CHAR);
  view->set_left_margin(textMargin);
  view->set_right_margin(textMargin);
  view->set_top_margin(textMargin);
  view->set_bottom_margin(textMargin);
  view->get_accessible()->set_name(label);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  box->pack_start(heading(label), Gtk::PACK_SHRINK);
  box->pack_start(*view, Gtk::PACK_SHRINK);
  return *box;
}

Gtk::Widget& commandView(const tool_servers::ServerEntry& entry) {
  // Expects a stdio endpoint: `std::get` throws `std::bad_variant_access` for any other kind.
  const auto& stdio = std::get<mcp::StdioEndpoint>(entry.endpoint);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  body->pack_start(verbatim(l10n.command(), tool_servers::commandLine(entry)), Gtk::PACK_SHRINK);
  // An empty working folder or environment gets no section.
  if (!stdio.workingFolder.empty()) {
    body->pack_start(verbatim(l10n.workingFolder(), stdio.workingFolder), Gtk::PACK_SHRINK);
  }
  if (!stdio.environment.empty()) {
    // The names only: the values are secrets.
    std::vector<std::string> names;
    for (const auto& [name, value] : stdio.environment) names.push_back(name);
    // One variable name per line, in the order the environment lists them.
    body->pack_start(verbatim(l10n.environment(), tessel::join(names, "\n")), Gtk::PACK_SHRINK);
  }
  body->show_all();
  return tessel::view::boundedScroller(*body, bodyMaxHeight);
}

}  // namespace

tessel::Task<bool> confirmServerCommand(Gtk::Window* parent, tool_servers::ServerEntry entry) {
  if (!tool_servers::needsConfirmation(entry)) co_return true;
  tessel::view::RoundDialog dialog(parent, l10n.confirmCommandTitle());
  dialog.setText(l10n.confirmCommandBody(entry.name));
  dialog.setChild(commandView(entry));
  dialog.addAction({tessel::l10n::LibL10n::current().cancel()});
  const int run = dialog.addAction({l10n.runProgram(), ActionStyle::destructive});
  // Cancelling or closing the dialog returns false and records nothing.
  if (co_await dialog.run() != run) co_return false;
  // Records the same command line that was shown, under the server's name.
  co_await tool_servers::confirmCommand(entry.name, tool_servers::commandLine(entry));
  co_return true;
}

}  // namespace quorix::view
