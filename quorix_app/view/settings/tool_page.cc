/*
 * Lays out the tool-calling settings as two columns of groups in a MultiList. Most rows bind
 * straight to tool store properties. The stored pattern and disabled-tool list are watched through
 * listenables, so the pattern label, its error and the per-tool switches redraw whenever those
 * values change; the destructor removes both listeners. Editing the pattern or the memory notes
 * runs as a spawned task through an input dialog or the key-value editor route.
 */
#include "quorix_app/view/settings/tool_page.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <algorithm>

#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/regex.h"
#include "tessel/view/input_dialog.h"
#include "tessel/view/kv_editor.h"
#include "tessel/view/snack_bar.h"
#include "tessel/view/store_switch.h"
#include "tessel/view/view_style.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::view::ActionRow;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

store::ToolStore& tools() { return store::Stores::tool(); }

constexpr int patternColumnChars = 16;
// Upper bound of the rounds spinner, whose lower bound is 1.
constexpr int64_t maxToolRoundsLimit = 50;

// Why `pattern` cannot pick tool models; none when it compiles.
std::optional<std::string> patternProblem(const std::string& pattern) {
  try {
    // Compiling is the only check; any tessel::Error from Regex becomes the message.
    tessel::Regex compiled(pattern);
    return std::nullopt;
  } catch (const tessel::Error& error) {
    return error.what();
  }
}

tessel::Task<void> editPattern(Gtk::Window* window) {
  const auto pattern = co_await tessel::view::showInputDialog(
      window, {.title = l10n.regExp(), .initial = tools().toolsRegExp().get(), .lines = 3});
  // No value means the dialog was cancelled and the stored pattern stays. Otherwise the text is
  // stored unchecked, and showPattern then reports any problem.
  if (pattern) co_await tools().toolsRegExp().put(*pattern);
}

// Edits the notes as a map from position to note; only the values are kept.
tessel::Task<void> editMemories(tessel::view::Navigator* navigator,
                                tessel::view::SnackBarHost* snackBars) {
  tessel::view::KvMap byPosition;
  for (std::string& note : tools().memories().fetch()) {
    // The key is the count before insertion, so notes {"a","b"} become {"0","a"} and {"1","b"}.
    byPosition.emplace_back(std::to_string(byPosition.size()), std::move(note));
  }
  const auto edited =
      co_await tessel::view::go(navigator, tessel::view::kvEditorRoute, {std::move(byPosition)});
  // No result means the editor was left without saving.
  if (!edited) co_return;
  std::vector<std::string> notes;
  // Notes are kept in the editor's order, and keys are dropped, so edited keys have no effect.
  for (const auto& [position, note] : *edited) notes.push_back(note);
  co_await tools().memories().put(std::move(notes));
  // Without a snack bar host the save happens silently.
  if (snackBars) snackBars->showSnackBar(lib().success());
}

// Showing the stored list flips the switches too; that writes nothing.
void setToolDisabled(const std::string& name, bool disabled) {
  std::vector<std::string> names = tools().disabledTools().get();
  // Returns when the stored state already matches, so the switch flips from showDisabledTools
  // write nothing. For example, disabling "js" while it is already listed returns here.
  if ((std::ranges::find(names, name) != names.end()) == disabled) return;
  // Erasing before appending keeps each name at most once in the list.
  std::erase(names, name);
  if (disabled) names.push_back(name);
  tools().disabledTools().set(std::move(names));
}

}  // namespace

ToolPage::ToolPage(tessel::view::Navigator& navigator)
    : navigator_(navigator),
      pattern_(l10n.regExp()),
      memoryEdit_(lib().edit()),
      storedPattern_(tools().toolsRegExp().listenable()),
      storedDisabled_(tools().disabledTools().listenable()),
      toolServers_(tool_servers::ServerHub::shared(), [this] { return window(); }) {
  addGroup(policyColumn());
  addGroup(toolsColumn());
  onPattern_ = tessel::RNode::listener([this] { showPattern(); });
  // Listeners are added only after toolGroup has set patternValue_, which showPattern writes to.
  storedPattern_->addListener(onPattern_);
  onDisabled_ = tessel::RNode::listener([this] { showDisabledTools(); });
  storedDisabled_->addListener(onDisabled_);
  // Shows the current stored values once, since listeners only fire on later changes.
  showPattern();
  showDisabledTools();
}

ToolPage::~ToolPage() {
  storedPattern_->removeListener(onPattern_);
  storedDisabled_->removeListener(onDisabled_);
}

// Null while the page is not inside a window.
Gtk::Window* ToolPage::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

// When and how tools may run stand together, so that the page keeps to two columns when wide.
Gtk::Widget& ToolPage::policyColumn() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, groupGap);
  column->pack_start(toolGroup(), Gtk::PACK_SHRINK);
  column->pack_start(allowedTools_.widget(), Gtk::PACK_SHRINK);
  return *column;
}

// The built-in tools and the servers' tools: which tools there are.
Gtk::Widget& ToolPage::toolsColumn() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, groupGap);
  column->pack_start(listGroup(), Gtk::PACK_SHRINK);
  column->pack_start(toolServers_.widget(), Gtk::PACK_SHRINK);
  return *column;
}

Gtk::Widget& ToolPage::toolGroup() {
  tessel::view::PrefGroup group(l10n.tool());
  group.add(tessel::view::switchRow(l10n.switcher(), tools().enabled()));

  pattern_.addTip(l10n.modelRegExpTip());
  patternValue_ = &pattern_.addValue({});
  patternValue_->set_lines(2);
  patternValue_->set_line_wrap(true);
  patternValue_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  patternValue_->set_max_width_chars(patternColumnChars);
  // The window is looked up at activation time, and the dialog runs as a spawned task without
  // blocking the handler.
  pattern_.onActivated([this] { tessel::spawn(editPattern(window())); });
  group.add(pattern_.widget());
  // The spinner writes maxToolRounds directly, within 1 to maxToolRoundsLimit.
  group.add(tessel::view::spinRow(l10n.toolRoundLimit(), tools().maxToolRounds(), 1,
                                  maxToolRoundsLimit, l10n.toolRoundLimitTip()));

  // A group puts what is not a row below its rows; the message names the pattern it is about.
  tessel::view::styleAsFormError(patternError_);
  // Selectable, so the regex error text can be copied.
  patternError_.set_selectable(true);
  group.add(patternError_);
  return group.widget();
}

Gtk::Widget& ToolPage::listGroup() {
  tessel::view::PrefGroup group(l10n.list());
  group.add(toolSwitchRow("history", l10n.history(), l10n.historyToolTip()));
  group.add(toolSwitchRow("js", l10n.toolJsName(), l10n.jsToolTip()));
  group.add(toolSwitchRow("httpReq", l10n.toolHttpReqName(), l10n.httpToolTip()));
  group.add(memoryRow());
  return group.widget();
}

Gtk::Widget& ToolPage::memoryRow() {
  tessel::view::ExpanderRow memory(l10n.memory());
  memory.add(toolSwitchRow("memory", l10n.switcher()));
  memory.add(tessel::view::switchRow(l10n.sendMemories(), tools().sendMemories()));
  memoryEdit_.setSubtitle(l10n.memoriesSentTip());
  memoryEdit_.wrapSubtitle();
  auto* forward = Gtk::make_managed<Gtk::Image>();
  forward->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  memoryEdit_.addSuffix(*forward);
  memoryEdit_.onActivated(
      [this] { tessel::spawn(editMemories(&navigator_, tessel::view::SnackBarHost::of(*this))); });
  memory.add(memoryEdit_.widget());
  return memory.widget();
}

Gtk::ListBoxRow& ToolPage::toolSwitchRow(const std::string& name, const std::string& title,
                                         const std::string& tip) {
  ActionRow row(title);
  if (!tip.empty()) row.addTip(tip);
  // operator[] creates the switch on first use, and std::map nodes do not move, so the reference
  // stays valid.
  Gtk::Switch& toggle = toolSwitches_[name];
  // Connected before the default handler; returning false lets that handler update the switch's
  // visible state.
  toggle.signal_state_set().connect(
      [name](bool on) {
        setToolDisabled(name, !on);
        return false;
      },
      false);
  row.addSuffix(toggle);
  row.setControl(toggle);
  return row.widget();
}

void ToolPage::showPattern() {
  const std::string pattern = storedPattern_->value();
  patternValue_->set_text(pattern);
  const std::optional<std::string> problem = patternProblem(pattern);
  patternError_.set_text(problem.value_or(""));
  // The error label is visible only while the stored pattern fails to compile.
  patternError_.set_visible(problem.has_value());
}

void ToolPage::showDisabledTools() {
  const std::vector<std::string> disabled = storedDisabled_->value();
  for (auto& [name, toggle] : toolSwitches_) {
    // A switch is on unless its name is in the stored disabled list.
    const bool on = std::ranges::find(disabled, name) == disabled.end();
    // set_active emits state-set, which reaches setToolDisabled; it finds nothing to change and
    // returns without writing.
    toggle.set_active(on);
  }
}

}  // namespace quorix::view
