/*
 * Builds the form of the add-tool-server dialog and turns what was entered into a ServerEntry. A
 * shared name field sits above two linked toggle buttons, and they pick which of two stacked pages
 * shows: a program page or a web page. read checks the name first, then reads only the fields of
 * the active kind, throwing tessel::Error with the message to show. askNewServer runs the dialog
 * in a loop: each press of the add action tries read, a failure is shown under the form, and the
 * dialog runs again with the fields kept.
 */
#include "quorix_app/view/settings/server_form.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <algorithm>

#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/widget/form_grid.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/strings.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tool_servers::ServerEntry;

// One width in characters for entries, hints and the error label, so the form's columns line up.
constexpr int formWidthChars = 40;
// Minimum height of a multi-line field's scroller before it starts to scroll.
constexpr int textHeight = 64;

// A grey help line under a field.
void addHint(Gtk::Grid& form, int row, const std::string& text) {
  attachFieldHint(form, row, text, formWidthChars, true);
}

// Commands, addresses and names are never auto-corrected.
Gtk::Entry& addEntry(Gtk::Grid& form, int row, const std::string& label) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_hexpand(true);
  entry->set_width_chars(formWidthChars);
  entry->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  // The accessible name repeats the label, and the label's mnemonic moves focus to this entry.
  entry->get_accessible()->set_name(label);
  attachFieldLabel(form, row, label, true).set_mnemonic_widget(*entry);
  form.attach(*entry, 1, row);
  return *entry;
}

// A multi-line field, wrapped in a scroller that only scrolls vertically.
Gtk::TextView& addLines(Gtk::Grid& form, int row, const std::string& label) {
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->set_monospace(true);
  // Character wrapping together with POLICY_NEVER below keeps long arguments or paths from
  // widening the form; they break at any character instead.
  view->set_wrap_mode(Gtk::WRAP_CHAR);
  view->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  view->get_accessible()->set_name(label);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_shadow_type(Gtk::SHADOW_IN);
  scroller->set_min_content_height(textHeight);
  scroller->add(*view);
  attachFieldLabel(form, row, label, true);
  form.attach(*scroller, 1, row);
  return *view;
}

Gtk::Grid& formGrid() {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  spaceAsForm(*grid);
  return *grid;
}

// Returns an owned copy of tessel::trimmed's result, so callers can keep it past `text`.
std::string trim(const std::string& text) { return std::string(tessel::trimmed(text)); }

// The lines that hold more than spaces.
std::vector<std::string> linesOf(const Gtk::TextView& view) {
  std::vector<std::string> lines;
  const std::string text = view.get_buffer()->get_text();
  size_t start = 0;
  // `<=` also visits the segment after a final newline, and min() turns npos into the end of the
  // text. For example, "a\n\nb" gives "a", "" and "b", and the empty one is dropped. Empty text
  // gives one empty segment, then start becomes 1 and the loop stops.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    // Kept lines stay untrimmed; trimming only decides whether a line is blank.
    if (!trim(line).empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// NAME=value (or Name: value) lines; fails on a line without the separator.
std::map<std::string, std::string> pairsOf(const Gtk::TextView& view, char separator) {
  std::map<std::string, std::string> pairs;
  for (const std::string& line : linesOf(view)) {
    const size_t at = line.find(separator);
    // No separator, or only spaces before it, both leave the name empty. Only the first separator
    // splits, so "A=b=c" gives name "A" and value "b=c".
    const std::string name = at == std::string::npos ? "" : trim(line.substr(0, at));
    if (name.empty()) throw tessel::Error(l10n.serverLineInvalid(line));
    // at is not npos here, since an empty name has already thrown.
    std::string value = line.substr(at + 1);
    // "Name: value" has a space after the colon that is no part of the value.
    pairs[name] = separator == ':' ? trim(value) : value;
  }
  // A repeated name keeps the value of its last line, because map assignment overwrites.
  return pairs;
}

class ServerForm {
 public:
  ServerForm() {
    Gtk::Grid& common = formGrid();
    name_ = &addEntry(common, 0, tessel::l10n::LibL10n::current().name());
    auto* kinds = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    kinds->get_style_context()->add_class("linked");
    kinds->set_halign(Gtk::ALIGN_CENTER);
    program_.set_label(l10n.serverProgram());
    web_.set_label(l10n.serverWebAddress());
    // web_ joins program_'s group, so exactly one of the two is active.
    web_.join_group(program_);
    for (Gtk::RadioButton* kind : {&program_, &web_}) {
      // set_mode(false) draws each radio as a toggle button; the "linked" class joins them into
      // one control.
      kind->set_mode(false);
      kinds->pack_start(*kind, Gtk::PACK_EXPAND_WIDGET);
    }
    // Both buttons share a group, so program_ toggles whenever the choice changes, and this one
    // handler covers both.
    program_.signal_toggled().connect([this] { showKind(); });

    Gtk::Grid& programForm = formGrid();
    command_ = &addEntry(programForm, 0, l10n.command());
    command_->set_placeholder_text("npx");
    args_ = &addLines(programForm, 1, l10n.arguments());
    addHint(programForm, 2, l10n.oneArgumentPerLine());
    environment_ = &addLines(programForm, 3, l10n.environment());
    addHint(programForm, 4, l10n.environmentTip());
    folder_ = &addEntry(programForm, 5, l10n.workingFolder());

    Gtk::Grid& webForm = formGrid();
    url_ = &addEntry(webForm, 0, l10n.address());
    url_->set_placeholder_text("https://example.com/mcp");
    url_->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
    headers_ = &addLines(webForm, 1, l10n.headers());
    addHint(webForm, 2, l10n.headersTip());
    clientId_ = &addEntry(webForm, 3, l10n.clientId());
    addHint(webForm, 4, l10n.clientIdTip());

    // Add order fixes the indexes showKind uses: programForm is child 0, webForm is child 1.
    pages_.add(programForm);
    pages_.add(webForm);
    // Non-homogeneous sizing lets the stack take the height of the shown page, not the taller of
    // the two.
    pages_.set_homogeneous(false);
    pages_.set_vhomogeneous(false);
    tessel::view::styleAsFormError(error_);
    error_.set_max_width_chars(formWidthChars);

    body_.set_orientation(Gtk::ORIENTATION_VERTICAL);
    body_.set_spacing(12);
    body_.pack_start(common, Gtk::PACK_SHRINK);
    body_.pack_start(*kinds, Gtk::PACK_SHRINK);
    body_.pack_start(pages_, Gtk::PACK_SHRINK);
    body_.pack_start(error_, Gtk::PACK_SHRINK);
    body_.show_all();
    // No toggle has fired yet, so the stack is synced once with whichever button starts active.
    showKind();
  }

  Gtk::Widget& widget() { return body_; }
  Gtk::Entry& nameEntry() { return *name_; }

  void showError(const std::string& text) {
    error_.set_text(text);
    error_.show();
  }

  // The settings as entered; fails with what is missing or wrong.
  ServerEntry read(const std::vector<std::string>& takenNames) const {
    ServerEntry entry{.name = trim(name_->get_text())};
    if (entry.name.empty()) throw tessel::Error(l10n.serverNameMissing());
    // Names must match exactly, after trimming the entered one; the comparison is case-sensitive.
    if (std::ranges::count(takenNames, entry.name) > 0) {
      throw tessel::Error(l10n.serverNameTaken(entry.name));
    }
    if (program_.get_active()) {
      const std::string command = trim(command_->get_text());
      if (command.empty()) throw tessel::Error(l10n.serverCommandMissing());
      // Arguments keep their lines as typed, environment lines split at '=', and the working
      // folder may be empty.
      entry.endpoint = mcp::StdioEndpoint{.command = command,
                                          .args = linesOf(*args_),
                                          .environment = pairsOf(*environment_, '='),
                                          .workingFolder = trim(folder_->get_text())};
    } else {
      const std::string url = trim(url_->get_text());
      if (!url.starts_with("http://") && !url.starts_with("https://")) {
        throw tessel::Error(l10n.serverUrlInvalid());
      }
      // Header values are trimmed by pairsOf; the client id may be empty.
      entry.endpoint = mcp::HttpEndpoint{
          .url = url, .headers = pairsOf(*headers_, ':'), .clientId = trim(clientId_->get_text())};
    }
    return entry;
  }

 private:
  void showKind() {
    // Picks the stack child by index, relying on the add order in the constructor.
    pages_.set_visible_child(*pages_.get_children().at(program_.get_active() ? 0 : 1));
  }

  // body_ is what the dialog shows; the buttons, stack and label are members so they live as long
  // as the form, while the grids are managed by their containers.
  Gtk::Box body_;
  Gtk::RadioButton program_;
  Gtk::RadioButton web_;
  Gtk::Stack pages_;
  Gtk::Label error_;
  Gtk::Entry* name_ = nullptr;
  Gtk::Entry* command_ = nullptr;
  Gtk::TextView* args_ = nullptr;
  Gtk::TextView* environment_ = nullptr;
  Gtk::Entry* folder_ = nullptr;
  Gtk::Entry* url_ = nullptr;
  Gtk::TextView* headers_ = nullptr;
  Gtk::Entry* clientId_ = nullptr;
};

}  // namespace

tessel::Task<std::optional<ServerEntry>> askNewServer(Gtk::Window* parent,
                                                      std::vector<std::string> takenNames) {
  // Made first, so that the dialog lets go of the form before it goes.
  ServerForm form;
  tessel::view::RoundDialog dialog(parent, l10n.addToolServerTitle());
  dialog.setChild(form.widget());
  dialog.addAction({tessel::l10n::LibL10n::current().cancel()});
  // addAction returns the index that run() reports when that action is pressed; any other result,
  // such as cancel or closing the dialog, ends the loop.
  const int add = dialog.addAction(
      {tessel::l10n::LibL10n::current().add(), tessel::view::ActionStyle::suggested});
  form.nameEntry().grab_focus();
  while (co_await dialog.run() == add) {
    try {
      // A successful read returns at once, leaving the loop and tearing down the dialog, then the
      // form.
      co_return form.read(takenNames);
    } catch (const tessel::Error& error) {
      // The failure text stays under the form, and the next run() shows the dialog again with the
      // entries intact.
      form.showError(error.what());
    }
  }
  co_return std::nullopt;
}

}  // namespace quorix::view
