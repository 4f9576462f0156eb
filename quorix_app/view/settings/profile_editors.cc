/*
 * Dialogs that edit the current profile and manage the stored profiles. Each field editor opens an
 * input dialog seeded from OpenAICfg::current() and returns on cancel. Where the text has a
 * format, the editor checks it, then hands a Changes value to apply. apply copies whatever profile
 * is current at that moment, with the change, and makes the copy current. Invalid numbers or JSON
 * go to the snack bar host when one is given. The profile actions add, rename, switch and delete
 * whole profiles through OpenAICfg and the config store.
 */
#include "quorix_app/view/settings/profile_editors.h"

#include "build_settings.h"
#include "quorix_app/core/chat/profile_edit.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/pfs.h"
#include "tessel/utils/short_id.h"
#include "tessel/view/input_dialog.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view::profile {
namespace {

using chat::ChatConfig;
using l10n::l10n;
using res::OpenAICfg;
using tessel::view::InputDialogOptions;
using tessel::view::showInputDialog;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

// Height in lines of the multi-line prompt and body fields.
constexpr int promptLines = 11;

// The edited copy of the profile current when the dialog closed becomes current.
void apply(ChatConfig::Changes changes) {
  OpenAICfg::setTo(OpenAICfg::current().copyWith(changes));
}

// True when the dialog closes with a choice, false when it is dismissed without one.
tessel::Task<bool> confirm(Gtk::Window* window, std::string text) {
  const auto chosen = co_await tessel::view::showRoundDialog(window, l10n.attention(), text,
                                                             tessel::view::Btnx::okReds());
  co_return chosen.has_value();
}

}  // namespace

tessel::Task<void> editKey(Gtk::Window* window) {
  // The field keeps the key's characters hidden like the row does.
  const auto key = co_await showInputDialog(window, {.title = lib().edit(),
                                                     .initial = OpenAICfg::current().key,
                                                     .hint = chat::keyHint(),
                                                     .secret = true});
  // An empty key is stored as given.
  if (key) apply({.key = *key});
}

tessel::Task<void> editUrl(Gtk::Window* window) {
  // One line, so Enter accepts it.
  const auto url = co_await showInputDialog(
      window, {.title = lib().edit(),
               .initial = OpenAICfg::current().url,
               .hint = std::string(build_settings::openaiOrigin) + "/v1"});
  if (!url) co_return;
  // An address that needs no "/v1" check is stored as typed.
  if (!chat::needsV1Confirmation(*url)) {
    apply({.url = *url});
    co_return;
  }
  enum Answer { keep, addV1 };
  const auto answer = co_await tessel::view::showRoundDialog(
      window, l10n.attention(), l10n.apiUrlV1Tip(),
      {{l10n.keepUrl(), tessel::view::ActionStyle::normal, keep},
       {l10n.addV1(), tessel::view::ActionStyle::suggested, addV1},
       {lib().cancel()}});
  // Cancel carries no value, so neither branch applies and the address stays as it was.
  if (answer == keep) apply({.url = *url});
  if (answer == addV1) apply({.url = chat::withV1(*url)});
}

tessel::Task<void> editPrompt(Gtk::Window* window) {
  const auto prompt = co_await showInputDialog(
      window,
      {.title = lib().edit(), .initial = OpenAICfg::current().prompt, .lines = promptLines});
  if (prompt) apply({.prompt = *prompt});
}

tessel::Task<void> editHistoryLen(Gtk::Window* window, tessel::view::SnackBarHost* snackBars) {
  const auto text =
      co_await showInputDialog(window, {.title = lib().edit(),
                                        .initial = std::to_string(OpenAICfg::current().historyLen),
                                        .hint = "7"});
  if (!text) co_return;
  const std::optional<int64_t> length = chat::parseHistoryLen(*text);
  // The raw text is reported; without a host nothing is shown, and the profile is left unchanged
  // either way.
  if (!length) {
    if (snackBars) snackBars->showSnackBar("Invalid number: " + *text);
    co_return;
  }
  apply({.historyLen = *length});
}

tessel::Task<void> editTitlePrompt(Gtk::Window* window) {
  const auto prompt =
      co_await showInputDialog(window, {.title = lib().edit(),
                                        .initial = OpenAICfg::current().genTitlePrompt.value_or(""),
                                        .lines = promptLines});
  if (prompt) apply({.genTitlePrompt = *prompt});
}

namespace {

// Asks for a count shown empty while 0; what `apply` makes of it becomes current.
tessel::Task<void> editCount(Gtk::Window* window, tessel::view::SnackBarHost* snackBars,
                             int64_t current, std::string hint,
                             ChatConfig::Changes (*change)(int64_t)) {
  // With current at 0 the field opens empty and shows the hint, for example "32768" for the
  // context length.
  const auto text = co_await showInputDialog(
      window, {.title = lib().edit(),
               .initial = current ? std::to_string(current) : std::string(),
               .hint = std::move(hint)});
  if (!text) co_return;
  const std::optional<int64_t> count = chat::parseCount(*text);
  if (!count) {
    if (snackBars) snackBars->showSnackBar(l10n.notWholeNumber(*text));
    co_return;
  }
  // change turns the count into a Changes value with only its own field set.
  apply(change(*count));
}

}  // namespace

tessel::Task<void> editContextLength(Gtk::Window* window, tessel::view::SnackBarHost* snackBars) {
  // The lambdas capture nothing, so they convert to the function pointer that editCount takes.
  co_await editCount(window, snackBars, OpenAICfg::current().contextLength, "32768",
                     [](int64_t length) { return ChatConfig::Changes{.contextLength = length}; });
}

tessel::Task<void> editThinkingBudget(Gtk::Window* window, tessel::view::SnackBarHost* snackBars) {
  co_await editCount(window, snackBars, OpenAICfg::current().thinkingBudget, "4096",
                     [](int64_t budget) { return ChatConfig::Changes{.thinkingBudget = budget}; });
}

tessel::Task<void> editExtraBody(Gtk::Window* window, tessel::view::SnackBarHost* snackBars) {
  const auto text = co_await showInputDialog(
      window, {.title = lib().edit(),
               .initial = OpenAICfg::current().extraBody,
               .hint = R"({"key": "value"})",
               .lines = promptLines});
  if (!text) co_return;
  // An empty text passes the check, so clearing the field is allowed.
  if (!chat::isJsonObjectOrEmpty(*text)) {
    if (snackBars) snackBars->showSnackBar(l10n.extraBodyInvalid());
    co_return;
  }
  apply({.extraBody = *text});
}

tessel::Task<void> addProfile(Gtk::Window* window) {
  // There is no accept check here, so an empty name is accepted.
  const auto name = co_await showInputDialog(window, {.title = lib().add(), .hint = lib().name()});
  if (!name) co_return;
  // The clipboard text, if any, goes to newProfileFrom together with the current profile, a fresh
  // short id and the name. The result replaces the current profile directly instead of going
  // through apply.
  const std::optional<std::string> clipboard = co_await tessel::platform::Pfs::paste();
  OpenAICfg::setTo(chat::newProfileFrom(OpenAICfg::current(), tessel::shortId(), *name, clipboard));
}

tessel::Task<void> renameProfile(Gtk::Window* window) {
  const auto name = co_await showInputDialog(
      window, {.title = lib().edit(),
               .initial = OpenAICfg::current().name,
               .hint = lib().name(),
               .accept = [](const std::string& entered) { return !entered.empty(); }});
  if (name) apply({.name = *name});
}

tessel::Task<void> switchProfile(Gtk::Window* window) {
  // Each entry pairs an id with its profile. Names are listed in that order, so the chosen index
  // also indexes profiles.
  const auto profiles = store::Stores::config().fetchAll();
  std::vector<std::string> names;
  std::optional<size_t> current;
  for (const auto& [id, profile] : profiles) {
    // When the current id is not among the stored profiles, nothing is preselected.
    if (id == OpenAICfg::current().id) current = names.size();
    names.push_back(profile.displayName(l10n.defaulT()));
  }
  const auto chosen =
      co_await tessel::view::showPickSingleDialog(window, l10n.profile(), names, current);
  if (chosen) OpenAICfg::setTo(profiles[*chosen].second);
}

tessel::Task<void> deleteProfile(Gtk::Window* window) {
  // Copied before the dialog, so the profile removed is the one named in the question even if the
  // current one changes meanwhile.
  const ChatConfig profile = OpenAICfg::current();
  // The default profile is never deleted.
  if (profile.id == ChatConfig::defaultId) co_return;
  if (!co_await confirm(window, l10n.delFmt(profile.displayName(l10n.defaulT()), l10n.profile()))) {
    co_return;
  }
  store::Stores::config().remove(profile.id);
  // Only the current profile can be deleted here, so the default takes its place.
  OpenAICfg::switchToDefault();
}

}  // namespace quorix::view::profile
