/*
 * Builds the profile settings page. Each field of the current profile is an ActionRow whose value
 * label is saved as a pointer when the row is made and filled by showProfile. Activating a row
 * spawns the matching editor or model picker. The page binds OpenAICfg::vn() to showProfile and
 * ApiBalance::balance() to showBalance, so a saved edit or a balance update redraws it.
 * showProfile also decides which rows show for the selected API kind, and showBalance swaps the
 * refresh button for a spinner while the balance loads.
 */
#include "quorix_app/view/settings/profile_page.h"

#include <algorithm>

#include "quorix_app/core/chat/api_balance.h"
#include "quorix_app/core/chat/profile_edit.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/model_picker.h"
#include "quorix_app/view/settings/profile_editors.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

using chat::ApiBalance;
using l10n::l10n;
using res::OpenAICfg;
using tessel::view::ActionRow;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

// A field's text as a row shows it: on one line, or the library's "empty".
std::string shown(const std::string& value) {
  // Newlines become spaces so a multi-line prompt fits on one row: "a\nb" shows as "a b".
  if (value.empty()) return lib().empty();
  std::string line = value;
  std::ranges::replace(line, '\n', ' ');
  return line;
}

// The kinds in the order the kind row lists them.
constexpr chat::ApiKind apiKinds[] = {chat::ApiKind::openAI, chat::ApiKind::anthropic,
                                      chat::ApiKind::ollama};

std::vector<std::string> apiKindLabels() {
  std::vector<std::string> labels;
  for (chat::ApiKind kind : apiKinds) labels.push_back(chat::apiKindLabel(kind));
  return labels;
}

// A count that 0 leaves to the service, shown as the library's "empty" then.
std::string shownCount(int64_t count) { return count ? std::to_string(count) : lib().empty(); }

}  // namespace

ProfilePage::ProfilePage()
    : profile_(l10n.profile()),
      balance_(l10n.balance()),
      apiKind_(l10n.apiKind(), apiKindLabels()),
      key_(l10n.secretKey()),
      url_("URL"),
      chatModel_(l10n.chat()),
      imageModel_(l10n.image()),
      speechModel_(l10n.tts()),
      prompt_(l10n.promptsSettingsItem()),
      historyLen_(l10n.chatHistoryLength()),
      titlePrompt_(l10n.promptsSettingsItem() + "(" + l10n.genTitle() + ")"),
      contextLength_(l10n.contextLength()),
      thinkingBudget_(l10n.thinkingBudget()),
      presets_(l10n.presets()),
      extraBody_(l10n.extraBody()) {
  using profile::ModelField;
  // Wraps an editor that takes a window into a click handler. The toplevel is looked up at click
  // time, when the page sits in a window.
  auto run = [this](auto edit) { return [this, edit] { tessel::spawn(edit(window())); }; };

  tessel::view::makeIconButton(delete_, "user-trash-symbolic", lib().delete_());
  // Shown only for profiles that may be deleted, whatever shows the page.
  delete_.set_no_show_all(true);
  tessel::view::makeIconButton(rename_, "document-edit-symbolic", lib().rename());
  tessel::view::makeIconButton(switch_, "view-list-symbolic", l10n.switcher());
  tessel::view::makeIconButton(add_, "list-add-symbolic", lib().add());
  delete_.signal_clicked().connect(run(profile::deleteProfile));
  rename_.signal_clicked().connect(run(profile::renameProfile));
  switch_.signal_clicked().connect(run(profile::switchProfile));
  add_.signal_clicked().connect(run(profile::addProfile));
  for (Gtk::Button* button : {&delete_, &rename_, &switch_, &add_}) profile_.addSuffix(*button);

  tessel::view::makeIconButton(refreshBalance_, "view-refresh-symbolic", l10n.refresh());
  refreshBalance_.signal_clicked().connect([] { tessel::spawn(ApiBalance::refresh()); });
  balanceSpinner_.set_size_request(16, 16);
  // The stack holds the refresh button and the spinner; showBalance picks which one shows.
  balanceState_.add(refreshBalance_);
  balanceState_.add(balanceSpinner_);
  balance_.addSuffix(balanceState_);

  // The combo index maps back through apiKinds, and withApiKind rebuilds the current profile for
  // the new kind.
  apiKind_.onChanged([](int index) {
    OpenAICfg::setTo(chat::withApiKind(OpenAICfg::current(), apiKinds[index]));
  });
  // The snack bar host is looked up when a row is activated, not when the page is built.
  const auto snackBars = [this] { return tessel::view::SnackBarHost::of(*this); };
  contextLength_.addTip(l10n.contextLengthTip());
  // addValue returns the row's value label, and the pointer is kept for showProfile to fill.
  contextLengthValue_ = &contextLength_.addValue("");
  contextLength_.onActivated(
      [this, snackBars] { tessel::spawn(profile::editContextLength(window(), snackBars())); });
  thinkingBudget_.addTip(l10n.thinkingBudgetTip());
  thinkingBudgetValue_ = &thinkingBudget_.addValue("");
  thinkingBudget_.onActivated(
      [this, snackBars] { tessel::spawn(profile::editThinkingBudget(window(), snackBars())); });
  gemini_.set_label("Gemini");
  gemini_.set_tooltip_text(l10n.geminiPresetTip());
  gemini_.get_accessible()->set_name(l10n.geminiPresetTip());
  // The Gemini preset rewrites the current profile through withGeminiPreset at once, with no
  // dialog.
  gemini_.signal_clicked().connect(
      [] { OpenAICfg::setTo(chat::withGeminiPreset(OpenAICfg::current())); });
  presets_.addSuffix(gemini_);
  extraBodyValue_ = &extraBody_.addValue("");
  extraBody_.onActivated(
      [this, snackBars] { tessel::spawn(profile::editExtraBody(window(), snackBars())); });
  // Each shows only for the kinds that use it.
  for (ActionRow* row : {&key_, &contextLength_, &thinkingBudget_, &presets_, &extraBody_})
    row->widget().set_no_show_all(true);

  keyValue_ = &key_.addValue("");
  key_.onActivated(run(profile::editKey));
  urlValue_ = &url_.addValue("");
  url_.onActivated(run(profile::editUrl));
  chatModelValue_ = &chatModel_.addValue("");
  chatModel_.onActivated([this] { tessel::spawn(profile::pickModel(window(), ModelField::chat)); });
  imageModelValue_ = &imageModel_.addValue("");
  imageModel_.onActivated(
      [this] { tessel::spawn(profile::pickModel(window(), ModelField::image)); });
  speechModelValue_ = &speechModel_.addValue("");
  speechModel_.onActivated(
      [this] { tessel::spawn(profile::pickModel(window(), ModelField::speech)); });
  // Groups the three model rows under one expandable row.
  tessel::view::ExpanderRow models(l10n.model());
  for (ActionRow* row : {&chatModel_, &imageModel_, &speechModel_}) models.add(row->widget());

  promptValue_ = &prompt_.addValue("");
  prompt_.onActivated(run(profile::editPrompt));
  historyLen_.addTip(l10n.chatHistoryTip());
  historyLenValue_ = &historyLen_.addValue("");
  // Works like the other number rows, with the host looked up at activation.
  historyLen_.onActivated([this] {
    tessel::spawn(profile::editHistoryLen(window(), tessel::view::SnackBarHost::of(*this)));
  });
  titlePromptValue_ = &titlePrompt_.addValue("");
  titlePrompt_.onActivated(run(profile::editTitlePrompt));

  tessel::view::PrefGroup chat(l10n.chat());
  for (Gtk::Widget* row : {&profile_.widget(), &balance_.widget(), &apiKind_.widget(),
                           &presets_.widget(), &key_.widget(), &url_.widget(), &models.widget(),
                           &contextLength_.widget(), &thinkingBudget_.widget()}) {
    chat.add(*row);
  }
  tessel::view::PrefGroup more(l10n.more());
  for (ActionRow* row : {&prompt_, &historyLen_, &titlePrompt_, &extraBody_})
    more.add(row->widget());
  addGroup(chat.widget());
  addGroup(more.widget());

  // Redraws the page when the current profile node or the balance node changes.
  tessel::view::bindNode(*this, OpenAICfg::vn(), [this] { showProfile(); });
  tessel::view::bindNode(*this, ApiBalance::balance(), [this] { showBalance(); });
  showProfile();
  showBalance();
  // Fills the page at once, then asks for a fresh balance without waiting for it.
  tessel::spawn(ApiBalance::refresh());
}

// Null while the page is not inside a Gtk::Window, because dynamic_cast fails on any other
// toplevel.
Gtk::Window* ProfilePage::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

void ProfilePage::showProfile() {
  const chat::ChatConfig& profile = OpenAICfg::current();
  profile_.setSubtitle(profile.displayName(l10n.defaulT()));
  // The default profile cannot be deleted, so its delete button stays hidden.
  delete_.set_visible(profile.id != chat::ChatConfig::defaultId);
  keyValue_->set_text(profile.key.empty() ? lib().empty() : chat::maskedKey(profile.key));
  urlValue_->set_text(shown(chat::urlWithoutScheme(profile.url)));
  chatModelValue_->set_text(shown(profile.model));
  imageModelValue_->set_text(shown(profile.imgModel));
  speechModelValue_->set_text(shown(profile.speechModel));
  promptValue_->set_text(shown(profile.prompt));
  historyLenValue_->set_text(std::to_string(profile.historyLen));
  titlePromptValue_->set_text(shown(profile.genTitlePrompt.value_or("")));
  // The row index is the kind's place in apiKinds, so anthropic selects 1.
  apiKind_.select(static_cast<int>(std::ranges::find(apiKinds, profile.apiKind) - apiKinds));
  // Row visibility by kind: openAI shows the key, presets and extra body; anthropic shows the key
  // and thinking budget; ollama shows the context length and no key.
  const bool openAI = profile.apiKind == chat::ApiKind::openAI;
  key_.widget().set_visible(profile.apiKind != chat::ApiKind::ollama);
  presets_.widget().set_visible(openAI);
  extraBody_.widget().set_visible(openAI);
  contextLength_.widget().set_visible(profile.apiKind == chat::ApiKind::ollama);
  thinkingBudget_.widget().set_visible(profile.apiKind == chat::ApiKind::anthropic);
  contextLengthValue_->set_text(shownCount(profile.contextLength));
  thinkingBudgetValue_->set_text(shownCount(profile.thinkingBudget));
  extraBodyValue_->set_text(shown(profile.extraBody));
}

void ProfilePage::showBalance() {
  const chat::ApiBalanceState& state = ApiBalance::balance().value();
  // Without a balance value, the subtitle says unsupported.
  balance_.setSubtitle(state.balance.value_or(l10n.unsupported()));
  // balanceLoading reads this same choice to tell whether a load is in progress.
  balanceState_.set_visible_child(state.loading ? static_cast<Gtk::Widget&>(balanceSpinner_)
                                                : refreshBalance_);
  if (state.loading) {
    balanceSpinner_.start();
  } else {
    balanceSpinner_.stop();
  }
}

}  // namespace quorix::view
