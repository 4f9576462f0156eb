/*
 * Turns a server's elicitation request into a dialog and an answer. ElicitationForm reads the
 * schema's "properties" and "required" and adds one Field per property: a check button, a combo
 * box of the allowed values from choicesOf, or an entry, each with a read function. read() gathers
 * the fields into a Map, or throws naming the first field that is missing or does not read.
 * askElicitation runs the dialog in a loop, so a failed read shows its error and keeps the dialog
 * open. ElicitationPrompts registers itself with the hub for as long as it lives.
 */
#include "quorix_app/view/home/elicitation_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/widget/form_grid.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using mcp::ElicitationAnswer;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

// Width in characters shared by the entries, the error label and the field hints.
constexpr int formWidthChars = 36;
// Height past which the form scrolls inside the dialog.
constexpr int bodyMaxHeight = 420;

std::string textAt(const Value& map, std::string_view key) {
  // A missing key and a non-string value both give an empty string, so a missing title counts the
  // same as an empty one.
  const Value* found = map.find(key);
  const std::string* text = found ? found->tryAs<std::string>() : nullptr;
  return text ? *text : std::string();
}

// How a value of the form shows in a field.
std::string shown(const Value& value) {
  // Strings as they are, null as empty, and anything else, such as a number or a bool, as its JSON
  // text.
  if (const auto* text = value.tryAs<std::string>()) return *text;
  if (value.isNull()) return {};
  return tessel::json::write(value);
}

// The allowed values of a property and their labels: "enum" with "enumNames", or "oneOf"
// (or "anyOf") of "const" with "title".
std::vector<std::pair<std::string, std::string>> choicesOf(const Value& property) {
  std::vector<std::pair<std::string, std::string>> choices;
  // When "enum" is a list, it alone is used and "oneOf"/"anyOf" are not read.
  if (const Value* values = property.find("enum"); values && values->is<List>()) {
    const Value* names = property.find("enumNames");
    const List* labels = names ? names->tryAs<List>() : nullptr;
    const List& list = values->as<List>();
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string value = shown(list[i]);
      // A missing or shorter "enumNames" falls back to the value itself: enum [a, b] with
      // enumNames [A] gives (a, A) and (b, b).
      const std::string label = labels && i < labels->size() ? shown((*labels)[i]) : value;
      choices.emplace_back(value, label);
    }
    return choices;
  }
  // Both keys are read, so the options of "oneOf" and "anyOf" are appended one after the other.
  for (const char* key : {"oneOf", "anyOf"}) {
    const Value* options = property.find(key);
    if (!options || !options->is<List>()) continue;
    for (const Value& option : options->as<List>()) {
      const Value* constant = option.find("const");
      // An option without "const" has no value to send and is skipped.
      if (!constant) continue;
      const std::string title = textAt(option, "title");
      choices.emplace_back(shown(*constant), title.empty() ? shown(*constant) : title);
    }
  }
  return choices;
}

// One field of the form: its widget and how its value is read back.
struct Field {
  // Key under which the value goes into the answer's content.
  std::string name;
  // The property's title, or its name when there is none; also used in the error texts.
  std::string label;
  bool required = false;
  // The value to send; none when left empty. Fails on a number that does not read.
  std::function<std::optional<Value>()> read;
};

class ElicitationForm {
 public:
  explicit ElicitationForm(const Value& schema) {
    spaceAsForm(grid_);
    std::vector<std::string> required;
    if (const Value* names = schema.find("required"); names && names->is<List>()) {
      // Names are compared as shown text, so a non-string entry is matched by its JSON form.
      for (const Value& name : names->as<List>()) required.push_back(shown(name));
    }
    if (const Value* properties = schema.find("properties"); properties && properties->is<Map>()) {
      for (const auto& [name, property] : properties->as<Map>()) {
        // Fields come in the order of the properties map.
        addField(name, property, std::ranges::count(required, name) > 0);
      }
    }
    tessel::view::styleAsFormError(error_);
    error_.set_max_width_chars(formWidthChars);
    body_.set_orientation(Gtk::ORIENTATION_VERTICAL);
    body_.set_spacing(12);
    body_.pack_start(grid_, Gtk::PACK_SHRINK);
    body_.pack_start(error_, Gtk::PACK_SHRINK);
    body_.show_all();
  }

  Gtk::Widget& widget() { return body_; }

  // The filled-in form; fails, saying which field, when it is not whole.
  Value read() const {
    // An empty optional field is left out of content rather than sent as null.
    Map content;
    for (const Field& field : fields_) {
      std::optional<Value> value = field.read();
      // Stops at the first missing required field, so only that one is named.
      if (!value && field.required) throw tessel::Error(l10n.emptyFields(field.label));
      if (value) content.emplace_back(field.name, std::move(*value));
    }
    return Value(std::move(content));
  }

  void showError(const std::string& text) {
    error_.set_text(text);
    error_.show();
  }

 private:
  void addField(const std::string& name, const Value& property, bool required) {
    const std::string title = textAt(property, "title");
    Field field{.name = name, .label = title.empty() ? name : title, .required = required};
    const std::string type = textAt(property, "type");
    const Value* given = property.find("default");
    const Value fallback = given ? *given : Value();
    Gtk::Widget* control = nullptr;
    if (type == "boolean") {
      auto* check = Gtk::make_managed<Gtk::CheckButton>(field.label);
      // Checked only when the default is the boolean true; a default of any other kind leaves it
      // off.
      check->set_active(fallback.is<bool>() && fallback.as<bool>());
      // A switch always has a value; leaving it off answers false.
      field.read = [check] { return std::optional<Value>(check->get_active()); };
      control = check;
    } else if (auto choices = choicesOf(property); !choices.empty()) {
      auto* list = Gtk::make_managed<Gtk::ComboBoxText>();
      // An optional list gets an empty entry first, and choosing it reads as no value.
      if (!required) list->append("", "");
      for (const auto& [value, label] : choices) list->append(value, label);
      // With no default, shown gives an empty id, so an optional list selects its empty entry and
      // a required one starts with nothing chosen.
      list->set_active_id(shown(fallback));
      field.read = [list]() -> std::optional<Value> {
        const std::string chosen = list->get_active_id();
        if (chosen.empty()) return std::nullopt;
        return Value(chosen);
      };
      control = list;
    } else {
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      entry->set_text(shown(fallback));
      entry->set_width_chars(formWidthChars);
      entry->set_hexpand(true);
      // Number types only change the input purpose; the text itself is checked when it is read.
      if (type == "number" || type == "integer")
        entry->set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
      // Set after the number purpose, so "email" wins when both apply.
      if (textAt(property, "format") == "email") entry->set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
      field.read = [entry, type, label = field.label]() -> std::optional<Value> {
        const std::string text = entry->get_text();
        if (text.empty()) return std::nullopt;
        if (type != "number" && type != "integer") return Value(text);
        // end must reach the terminating null: "12abc", or "1.5" for an integer, fails, while
        // leading spaces are skipped by strtoll and strtod and trailing ones are not.
        char* end = nullptr;
        if (type == "integer") {
          const long long number = std::strtoll(text.c_str(), &end, 10);
          if (*end == '\0') return Value(static_cast<int64_t>(number));
        } else {
          const double number = std::strtod(text.c_str(), &end);
          if (*end == '\0') return Value(number);
        }
        // Reached by any text that does not read whole as the number type.
        throw tessel::Error(l10n.notANumber(label));
      };
      control = entry;
    }
    // Names the control for assistive technology, including combos and entries whose label is a
    // separate widget.
    control->get_accessible()->set_name(field.label);
    // Two grid rows per field, the control's and the hint's below it, so the third field starts at
    // row 4 whether or not earlier fields had hints.
    const int row = static_cast<int>(fields_.size()) * 2;
    // A check button carries its own label.
    if (type != "boolean")
      attachFieldLabel(grid_, row, required ? field.label + " *" : field.label, false);
    grid_.attach(*control, 1, row);
    // The server's own words, at full size.
    if (const std::string description = textAt(property, "description"); !description.empty())
      attachFieldHint(grid_, row + 1, description, formWidthChars, false);
    // Added after row was computed, so the size counted only the fields before this one.
    fields_.push_back(std::move(field));
  }

  Gtk::Box body_;
  Gtk::Grid grid_;
  Gtk::Label error_;
  std::vector<Field> fields_;
};

}  // namespace

tessel::Task<ElicitationAnswer> askElicitation(Gtk::Window* parent, std::string serverName,
                                               mcp::ElicitationRequest request) {
  // Made first, so that the dialog lets go of the form before it goes.
  ElicitationForm form(request.requestedSchema);
  tessel::view::RoundDialog dialog(parent, l10n.elicitationTitle(serverName));
  // The server's words, shown as they stand.
  dialog.setText(request.message);
  // The form scrolls once it grows past bodyMaxHeight.
  dialog.setChild(tessel::view::boundedScroller(form.widget(), bodyMaxHeight));
  // Its index is not kept: this action and closing the dialog both fall to the cancel branch
  // below.
  dialog.addAction({tessel::l10n::LibL10n::current().cancel()});
  const int decline = dialog.addAction({l10n.decline()});
  const int accept = dialog.addAction({l10n.accept(), tessel::view::ActionStyle::suggested});
  // Repeats until a read succeeds, or the user declines or cancels.
  for (;;) {
    const std::optional<int> chosen = co_await dialog.run();
    if (chosen == decline)
      co_return ElicitationAnswer{.action = ElicitationAnswer::Action::decline};
    // Covers the Cancel action and a dismissal, which yields no index.
    if (chosen != accept) {
      co_return ElicitationAnswer{.action = ElicitationAnswer::Action::cancel};
    }
    try {
      // form.read() throws before the answer is built, so a bad form reaches the catch.
      co_return ElicitationAnswer{.action = ElicitationAnswer::Action::accept,
                                  .content = form.read()};
    } catch (const tessel::Error& error) {
      // The dialog runs again with the entered values kept and the error shown under the fields.
      form.showError(error.what());
    }
  }
}

ElicitationPrompts::ElicitationPrompts(tool_servers::ServerHub& hub, Gtk::Window& window)
    : hub_(hub), window_(window) {
  // Makes this the hub's prompts, replacing any earlier one.
  hub_.setPrompts(this);
}

ElicitationPrompts::~ElicitationPrompts() {
  // Clears the hub only if it still points here, so prompts registered later stay in place.
  if (hub_.prompts() == this) hub_.setPrompts(nullptr);
}

tessel::Task<mcp::ElicitationAnswer> ElicitationPrompts::elicit(std::string serverName,
                                                                mcp::ElicitationRequest request) {
  // Asks over the window given at construction.
  return askElicitation(&window_, std::move(serverName), std::move(request));
}

}  // namespace quorix::view
