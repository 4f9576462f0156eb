/*
 * Builds the home screen's title bar and keeps it in step with the home state. The chat's name
 * sits above the model name, with page and settings buttons at the start and menu, search, profile
 * and share at the end. Each button only calls one of the Actions passed in or spawns a task, so
 * the host decides where navigation goes. Node bindings redraw the name, the model and the page
 * buttons when the title, the profile config, the chat type, the current page or the width change.
 * SlidingLabel alternates between two labels so that a new text slides up over the old one.
 */
#include "quorix_app/view/home/home_title_bar.h"

#include <gtkmm/window.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/window_shortcuts.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/funcs.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using l10n::l10n;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

// Every stored profile to choose the current one from, or the way to add one.
tessel::Task<void> pickProfile(Gtk::Window* window,
                               std::function<void(SettingsPageArgs)> openSettings) {
  // The dialog lists names in the order of profiles, so an index it returns also indexes profiles.
  // The current row is the one whose id matches the active profile, and there is none if no id
  // matches.
  const auto profiles = store::Stores::config().fetchAll();
  std::vector<std::string> names;
  std::optional<size_t> current;
  for (const auto& [id, profile] : profiles) {
    if (id == res::OpenAICfg::current().id) current = names.size();
    names.push_back(profile.displayName(l10n.defaulT()));
  }
  const auto chosen = co_await tessel::view::showPickSingleDialog(window, l10n.profile(), names,
                                                                  current, {{lib().add()}});
  // Cancelling the dialog gives no choice and leaves the profile unchanged.
  if (!chosen) co_return;
  // The add action comes after the names, so choosing it returns names.size(). With three
  // profiles, index 3 means add and opens the profile settings.
  if (*chosen == names.size()) {
    openSettings({.tab = SettingsTab::profile});
    co_return;
  }
  res::OpenAICfg::setTo(profiles[*chosen].second);
}

}  // namespace

SlidingLabel::SlidingLabel() {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_UP);
  set_transition_duration(250);
  // When not homogeneous, the stack takes its width from the visible label rather than from the
  // wider of the two.
  set_hhomogeneous(false);
  for (Gtk::Label& label : labels_) {
    label.set_ellipsize(Pango::ELLIPSIZE_END);
    label.set_xalign(0);
    label.set_single_line_mode(true);
    add(label);
  }
  show_all();
}

void SlidingLabel::setText(const std::string& text) {
  // Equal text returns early, so an unchanged title never replays the slide.
  if (text == this->text()) return;
  // The new text goes into the hidden label, which is then shown, so the transition runs from the
  // old text to the new. Flipping between 0 and 1 alternates the pair.
  shown_ = 1 - shown_;
  labels_[shown_].set_text(text);
  set_visible_child(labels_[shown_]);
}

std::string SlidingLabel::text() const { return labels_[shown_].get_text(); }

HomeTitleBar::HomeTitleBar(Actions actions) : actions_(std::move(actions)) {
  home::HomeState& state = home::home();

  tessel::view::makeIconButton(history_, "go-previous-symbolic", l10n.history());
  // Shown only while the chat alone fits, whatever shows the whole bar.
  history_.set_no_show_all(true);
  history_.signal_clicked().connect([this] { actions_.showHistory(); });
  bar_.packStart(history_);

  tessel::view::makeIconButton(settings_, "emblem-system-symbolic", lib().setting());
  settings_.signal_clicked().connect([this] { actions_.openSettings({}); });
  // A narrow bar leaves the settings to the primary menu.
  settings_.set_no_show_all(true);
  bar_.packStart(settings_);

  chatName_.get_style_context()->add_class("title");
  modelName_.get_style_context()->add_class("subtitle");
  modelName_.get_style_context()->add_class("dim-label");
  modelArrow_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_MENU);
  modelArrow_.get_style_context()->add_class("dim-label");
  modelLine_.pack_start(modelName_, Gtk::PACK_SHRINK);
  modelLine_.pack_start(modelArrow_, Gtk::PACK_SHRINK);
  titleLines_.set_valign(Gtk::ALIGN_CENTER);
  titleLines_.pack_start(chatName_, Gtk::PACK_SHRINK);
  titleLines_.pack_start(modelLine_, Gtk::PACK_SHRINK);
  titleArea_.add(titleLines_);
  titleArea_.set_tooltip_text(l10n.model());
  titleArea_.show_all();
  bar_.packStart(titleArea_);

  click_ = Gtk::GestureMultiPress::create(titleArea_);
  // Button 0 makes the gesture answer every mouse button, so the release handler can send a
  // secondary click to the debug page and any other click to the model switch.
  click_->set_button(0);
  click_->signal_released().connect([this](int, double, double) {
    if (click_->get_current_button() == GDK_BUTTON_SECONDARY) {
      actions_.openRoute("/debug");
    } else {
      tessel::spawn(home::onSwitchModel());
    }
  });
  longPress_ = Gtk::GestureLongPress::create(titleArea_);
  longPress_->signal_pressed().connect([this](double, double) {
    // Denying the click's sequence keeps the release that ends a long press from also switching
    // the model.
    click_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
    actions_.openRoute("/debug");
  });

  menu_.set_image_from_icon_name("open-menu-symbolic");
  tessel::view::nameIconControl(menu_, l10n.mainMenu());
  menu_.set_relief(Gtk::RELIEF_NONE);
  menu_.set_valign(Gtk::ALIGN_CENTER);
  menu_.set_menu_model(primaryMenu());
  tessel::view::makeIconButton(search_, "system-search-symbolic", l10n.search());
  search_.signal_clicked().connect([this] { actions_.search(); });
  tessel::view::makeIconButton(profile_, "system-users-symbolic", l10n.profile());
  profile_.signal_clicked().connect([this] {
    tessel::spawn(
        pickProfile(dynamic_cast<Gtk::Window*>(widget().get_toplevel()), actions_.openSettings));
  });
  tessel::view::makeIconButton(share_, "emblem-shared-symbolic", l10n.share());
  share_.signal_clicked().connect([this] { tessel::Funcs::throttle(actions_.share); });
  bar_.packEnd(menu_);
  bar_.packEnd(search_);
  bar_.packEnd(profile_);
  bar_.packEnd(share_);

  tessel::view::bindNode(widget(), state.appbarTitleRN, [this] { showChatName(); });
  tessel::view::bindNode(widget(), res::OpenAICfg::vn(), [this] { showModel(); });
  tessel::view::bindNode(widget(), state.chatType, [this] { showModel(); });
  tessel::view::bindNode(widget(), state.curPage, [this] { showPageButtons(); });
  tessel::view::bindNode(widget(), state.isWide, [this] { showPageButtons(); });
  showChatName();
  showModel();
  showPageButtons();
}

void HomeTitleBar::showChatName() {
  const store::ChatRef chat = home::home().curChat();
  // With no current chat the title shows the library's empty text, and a chat without a name shows
  // the untitled text.
  if (!chat) {
    chatName_.setText(lib().empty());
  } else {
    chatName_.setText(chat->name.value_or(l10n.untitled()));
  }
}

void HomeTitleBar::showModel() {
  const chat::ChatConfig& profile = res::OpenAICfg::current();
  // Image chats show the profile's image model, and all other chat types show its chat model.
  const bool image = home::home().chatType.value() == chat::ChatType::img;
  modelName_.setText(image ? profile.imgModel : profile.model);
}

void HomeTitleBar::showPageButtons() {
  const home::HomeState& state = home::home();
  // Share shows when wide or on the narrow chat page, so the narrow list page shows neither
  // settings nor share.
  history_.set_visible(state.showsChatAlone());
  settings_.set_visible(state.isWide.value());
  share_.set_visible(state.isWide.value() || state.curPage.value() == home::HomePageEnum::chat);
}

}  // namespace quorix::view
