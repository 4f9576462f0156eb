/*
 * Builds the settings group that lists tool servers, lets the person add, paste, switch, restart
 * and remove them, and lets them pick how each tool may run. ToolServersGroup draws every row from
 * the hub and redraws them all whenever the hub reports a change, keeping open the server rows
 * that were open. Button and switch handlers only start coroutines with tessel::spawn, and those
 * coroutines save to the server store or call the hub. Each server saved, switched on or restarted
 * goes through confirmServerCommand when needsConfirmation says it must.
 */
#include "quorix_app/view/settings/tool_servers_group.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/image.h>
#include <gtkmm/switch.h>
#include <handy.h>

#include <algorithm>
#include <set>

#include "quorix_app/core/tool_servers/server_store.h"
#include "quorix_app/core/tool_servers/servers_json.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/command_question.h"
#include "quorix_app/view/settings/server_form.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/input_dialog.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/snack_bar.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::Task;
using tool_servers::ServerEntry;
using tool_servers::ToolChoice;

// Lower and upper bounds handed to the tool-call time limit spin row.
constexpr int64_t shortestTimeLimit = 5;
constexpr int64_t longestTimeLimit = 3600;
// Height in lines of the paste dialog's text box.
constexpr int pasteLines = 8;

// Pairs each tool choice with the id its combo box entry carries, and sets the order of the
// entries.
constexpr std::pair<ToolChoice, const char*> choiceIds[] = {
    {ToolChoice::alwaysAllow, "alwaysAllow"}, {ToolChoice::ask, "ask"}, {ToolChoice::off, "off"}};

std::string choiceText(ToolChoice choice) {
  switch (choice) {
    case ToolChoice::alwaysAllow:
      return l10n.alwaysAllow();
    case ToolChoice::ask:
      return l10n.ask();
    case ToolChoice::off:
      return l10n.off();
  }
  // Reached only for a value outside the three listed choices.
  return {};
}

// The tool's title when it has one, otherwise its name.
std::string shownName(const mcp::Tool& tool) { return tool.title.empty() ? tool.name : tool.title; }

// Asks before a program runs that the person has not agreed to yet.
Task<void> confirmIfProgram(Gtk::Window* window, ServerEntry entry) {
  // The dialog opens only when needsConfirmation says so, and its answer is not used here.
  if (tool_servers::needsConfirmation(entry))
    co_await confirmServerCommand(window, std::move(entry));
}

// `taken` holds the names in use when the row was activated, and is handed to the form.
Task<void> addServer(Gtk::Window* window, std::vector<std::string> taken) {
  std::optional<ServerEntry> entry = co_await askNewServer(window, std::move(taken));
  // A dismissed form adds nothing.
  if (!entry) co_return;
  // The server is saved before the confirmation, so it stays stored whatever the person answers.
  co_await tool_servers::saveServer(*entry);
  co_await confirmIfProgram(window, std::move(*entry));
}

// The servers of pasted JSON; asks again, with what was pasted, until it reads or is dismissed.
Task<std::vector<ServerEntry>> askPastedServers(Gtk::Window* window) {
  // Holds the last paste, so a paste that fails to parse reopens the dialog with the same text to
  // edit.
  std::string text;
  for (;;) {
    const std::optional<std::string> pasted =
        co_await tessel::view::showInputDialog(window, {.title = l10n.pasteServersJson(),
                                                        .initial = text,
                                                        .hint = l10n.pasteServersJsonTip(),
                                                        .lines = pasteLines});
    // A dismissed dialog yields no servers, which pasteServers treats as nothing to do.
    if (!pasted) co_return std::vector<ServerEntry>{};
    text = *pasted;
    std::string problem;
    try {
      // Only tessel::Error is caught and shown; any other exception leaves the loop and reaches
      // the caller.
      co_return tool_servers::parseServersJson(text);
    } catch (const tessel::Error& error) {
      problem = error.what();
    }
    co_await tessel::view::showRoundDialog(window, l10n.pasteServersJson(), problem,
                                           tessel::view::Btnx::oks());
  }
}

Task<void> pasteServers(Gtk::Window* window, tessel::view::SnackBarHost* snackBars) {
  const std::vector<ServerEntry> pasted = co_await askPastedServers(window);
  // Each entry is a copy, so merging the old choices does not touch `pasted`.
  for (ServerEntry entry : pasted) {
    // Pasting a server again keeps what the person chose for its tools.
    const std::optional<ServerEntry> before = tool_servers::storedServer(entry.name);
    // `before` is looked up before saving, so it holds the old entry and tells a replacement from
    // a new server.
    if (before) {
      entry.toolChoices = before->toolChoices;
      entry.confirmedCommand = before->confirmedCommand;
    }
    co_await tool_servers::saveServer(entry);
    // Its secrets may be all that changed, which the stored settings do not show.
    if (before) tool_servers::ServerHub::shared().restart(entry.name);
    co_await confirmIfProgram(window, std::move(entry));
  }
  // The count covers every pasted server, replaced ones included.
  if (!pasted.empty() && snackBars) {
    snackBars->showSnackBar(l10n.serversAdded(static_cast<int64_t>(pasted.size())));
  }
}

// The new state is stored first, and only turning a server on may ask for confirmation.
Task<void> switchServer(Gtk::Window* window, std::string name, bool on) {
  co_await tool_servers::setEnabled(name, on);
  if (!on) co_return;
  // The entry is read back from the store, so the confirmation sees the saved entry.
  if (std::optional<ServerEntry> entry = tool_servers::storedServer(name)) {
    co_await confirmIfProgram(window, std::move(*entry));
  }
}

Task<void> restartServer(Gtk::Window* window, std::string name) {
  std::optional<ServerEntry> entry = tool_servers::storedServer(name);
  // A server gone from the store is not restarted.
  if (!entry) co_return;
  // When confirmation is needed and the person declines, the server is left as it is.
  if (tool_servers::needsConfirmation(*entry) &&
      !co_await confirmServerCommand(window, std::move(*entry))) {
    co_return;
  }
  tool_servers::ServerHub::shared().restart(name);
}

Task<void> removeServer(Gtk::Window* window, std::string name) {
  // Only the destructive button returns okValue, so cancelling or dismissing the dialog keeps the
  // server.
  const auto chosen = co_await tessel::view::showRoundDialog(
      window, l10n.removeServerConfirm(name), "",
      {{tessel::l10n::LibL10n::current().cancel()},
       {tessel::l10n::LibL10n::current().delete_(), tessel::view::ActionStyle::destructive,
        tessel::view::okValue}});
  if (chosen == tessel::view::okValue) co_await tool_servers::removeServer(std::move(name));
}

// Makes a flat button with only an icon; with no label, `name` serves as both its tooltip and its
// accessible name. make_managed hands ownership to the container the button is added to.
Gtk::Button& iconButton(const char* icon, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_tooltip_text(name);
  button->get_accessible()->set_name(name);
  return *button;
}

}  // namespace

ToolServersGroup::ToolServersGroup(tool_servers::ServerHub& hub,
                                   std::function<Gtk::Window*()> window)
    : hub_(hub), window_(std::move(window)), group_(l10n.toolServers()) {
  group_.setDescription(l10n.toolServersTip());
  // Fills the rows once, then again on each hub change.
  showServers();
  tessel::view::bindNode(group_.widget(), hub_.changed(), [this] { showServers(); });
}

void ToolServersGroup::showServers() {
  // Open states are read while the old rows still exist, because they are destroyed below.
  std::set<std::string> expanded;
  for (const auto& [name, row] : serverRows_) {
    if (hdy_expander_row_get_expanded(HDY_EXPANDER_ROW(row->gobj()))) expanded.insert(name);
  }
  // Every row in rows_ is destroyed here, including the add, paste and time-limit rows, which are
  // made again after the server rows.
  for (Gtk::ListBoxRow* row : rows_) gtk_widget_destroy(GTK_WIDGET(row->gobj()));
  rows_.clear();
  serverRows_.clear();

  for (const std::string& name : hub_.names()) {
    Gtk::ListBoxRow& row = serverRow(name);
    // A server with no open row before, such as a new one, starts closed.
    hdy_expander_row_set_expanded(HDY_EXPANDER_ROW(row.gobj()), expanded.contains(name));
    serverRows_.emplace_back(name, &row);
    rows_.push_back(&row);
  }
  // With no servers, a dimmed placeholder row stands in their place.
  if (rows_.empty()) {
    tessel::view::ActionRow none(l10n.noToolServers());
    none.widget().get_style_context()->add_class("dim-label");
    rows_.push_back(&none.widget());
  }
  // window_ is called when the row is activated, so the dialog opens over the window current at
  // that moment.
  rows_.push_back(&actionRow(l10n.addToolServer(), "list-add-symbolic",
                             [this] { tessel::spawn(addServer(window_(), hub_.names())); }));
  rows_.push_back(&actionRow(
      l10n.pasteServersJson(), "edit-paste-symbolic",
      [this] { tessel::spawn(pasteServers(window_(), tessel::view::SnackBarHost::of(widget()))); },
      l10n.pasteServersJsonTip()));
  rows_.push_back(
      &tessel::view::spinRow(l10n.toolCallTimeLimit(), store::Stores::tool().toolCallTimeLimit(),
                             shortestTimeLimit, longestTimeLimit, l10n.toolCallTimeLimitTip()));
  // Rows go into the group in this order: servers, then add, paste and the time limit.
  for (Gtk::ListBoxRow* row : rows_) group_.add(*row);
}

Gtk::ListBoxRow& ToolServersGroup::actionRow(const std::string& title, const char* icon,
                                             std::function<void()> onActivated,
                                             const std::string& tip) {
  tessel::view::ActionRow row(title);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  row.addPrefix(*image);
  if (!tip.empty()) row.addTip(tip);
  row.onActivated(std::move(onActivated));
  return row.widget();
}

Gtk::ListBoxRow& ToolServersGroup::serverRow(const std::string& name) {
  // Null when the hub knows a name without an entry; the row then gets only its switch and status.
  const ServerEntry* entry = hub_.entryOf(name);
  tessel::view::ExpanderRow row(name);
  HdyExpanderRow* expander = HDY_EXPANDER_ROW(row.widget().gobj());
  // The subtitle follows the server's status node for as long as the row lives.
  if (tessel::VNode<tool_servers::ServerStatus>* status = hub_.statusOf(name)) {
    auto showStatus = [expander, status] {
      hdy_expander_row_set_subtitle(expander, tool_servers::statusText(status->value()).c_str());
    };
    showStatus();
    tessel::view::bindNode(row.widget(), *status, showStatus);
  }

  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(entry && entry->enabled);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->get_accessible()->set_name(l10n.useServerFmt(name));
  // Returning false lets the switch's default handler set its state, and this handler is connected
  // to run before the default one.
  toggle->signal_state_set().connect(
      [this, name](bool on) {
        tessel::spawn(switchServer(window_(), name, on));
        return false;
      },
      false);
  hdy_expander_row_add_action(expander, GTK_WIDGET(toggle->gobj()));
  toggle->show();

  if (!entry) return row.widget();
  const std::string target = tool_servers::commandLine(*entry);
  // A stdio endpoint shows its command line; any other endpoint shows its HTTP address.
  const bool program = std::holds_alternative<mcp::StdioEndpoint>(entry->endpoint);
  tessel::view::ActionRow details(
      program ? l10n.command() : l10n.address(),
      program ? target : std::get<mcp::HttpEndpoint>(entry->endpoint).url);
  details.wrapSubtitle();
  Gtk::Button& restart = iconButton("view-refresh-symbolic", l10n.restartServerFmt(name));
  restart.signal_clicked().connect([this, name] { tessel::spawn(restartServer(window_(), name)); });
  Gtk::Button& remove = iconButton("user-trash-symbolic", l10n.removeServerFmt(name));
  remove.signal_clicked().connect([this, name] { tessel::spawn(removeServer(window_(), name)); });
  details.addSuffix(restart);
  details.addSuffix(remove);
  row.add(details.widget());

  // readyTools spans all servers, and only this server's tools become child rows.
  for (const tool_servers::ReadyTool& ready : hub_.readyTools()) {
    if (ready.server->name == name) row.add(toolRow(*ready.server, *ready.tool));
  }
  return row.widget();
}

Gtk::ListBoxRow& ToolServersGroup::toolRow(const ServerEntry& server, const mcp::Tool& tool) {
  tessel::view::ActionRow row(shownName(tool), tool.description);
  auto* choice = Gtk::make_managed<Gtk::ComboBoxText>();
  // Entries and the current choice are set before the changed handler is connected, so building
  // the row saves nothing.
  for (const auto& [each, id] : choiceIds) choice->append(id, choiceText(each));
  for (const auto& [each, id] : choiceIds) {
    // Selects the entry that matches the stored choice for this tool.
    if (each == server.choiceFor(tool.name)) choice->set_active_id(id);
  }
  choice->get_accessible()->set_name(l10n.toolChoiceFmt(shownName(tool)));
  // Names are copied into the handler, so it needs nothing from `server` after the row is made.
  choice->signal_changed().connect([choice, serverName = server.name, toolName = tool.name] {
    for (const auto& [each, id] : choiceIds) {
      // Maps the selected id back to its choice and saves it.
      if (choice->get_active_id() == id) {
        tessel::spawn(tool_servers::setToolChoice(serverName, toolName, each));
      }
    }
  });
  row.addSuffix(*choice);
  return row.widget();
}

}  // namespace quorix::view
