/*
 * Builds the bar under the chat and ties it to the home state. Its buttons start home and chat
 * actions through tessel::spawn, and bindNode reruns showSendOrStop, showChatType and
 * showAttachBadge when the state's send, chat type or picked file nodes change. What the send
 * button does is read from showsStop_, which showSendOrStop keeps in step with whether the current
 * chat is loading. The spelling checker starts on the field's first focus. A tap in the field
 * brings the chat forward and scrolls to its end.
 */
#include "quorix_app/view/home/input_bar.h"

#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/history_actions.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/attachment.h"
#include "quorix_app/view/home/chat_settings_dialog.h"
#include "quorix_app/view/home/spell_check.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

using chat::ChatType;
using l10n::l10n;

// The menu's order. It must have as many entries as chatTypeItem_ has slots, which is two.
constexpr ChatType chatTypes[] = {ChatType::text, ChatType::img};

std::string chatTypeName(ChatType type) {
  // Any type other than img is named as text.
  return type == ChatType::img ? l10n.image() : l10n.text();
}

const char* chatTypeIcon(ChatType type) {
  return type == ChatType::img ? "image-x-generic-symbolic" : "insert-text-symbolic";
}

// Empty when no chat is current, and the actions then receive that empty string as the chat id.
std::string currentChatId() { return home::home().curChatId.value_or(""); }

}  // namespace

InputBar::InputBar(std::function<tessel::Task<void>()> showChat)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 5),
      showChat_(std::move(showChat)),
      input_(l10n.message(), 1, 5, tessel::l10n::LibL10n::current().clear()) {
  home::HomeState& state = home::home();
  get_style_context()->add_class("input-bar");

  tessel::view::makeIconButton(newChat_, "list-add-symbolic", l10n.newChat());
  newChat_.signal_clicked().connect([this] {
    // Creates a chat and makes it current. If the history page is the current page, the chat page
    // is also brought forward.
    home::switchChat(home::newChat()->id);
    if (home::home().curPage.value() == home::HomePageEnum::history) tessel::spawn(showChat_());
  });
  tessel::view::makeIconButton(rename_, "document-edit-symbolic", l10n.rename());
  rename_.signal_clicked().connect([] { tessel::spawn(home::onTapRenameChat(currentChatId())); });
  tessel::view::makeIconButton(delete_, "user-trash-symbolic", l10n.delete_());
  delete_.signal_clicked().connect([] { tessel::spawn(home::onTapDeleteChat(currentChatId())); });

  tessel::view::makeIconButton(attach_, "image-x-generic-symbolic", l10n.attachFile());
  attach_.signal_clicked().connect(
      [this] { tessel::spawn(onTapImgPick(dynamic_cast<Gtk::Window*>(get_toplevel()))); });
  attachBadge_.set_from_icon_name("media-record-symbolic", Gtk::ICON_SIZE_MENU);
  attachBadge_.set_pixel_size(8);
  attachBadge_.set_halign(Gtk::ALIGN_END);
  attachBadge_.set_valign(Gtk::ALIGN_START);
  attachBadge_.get_style_context()->add_class("attach-badge");
  // Kept out of show_all below, so the badge appears only when showAttachBadge shows it.
  attachBadge_.set_no_show_all(true);
  attachOverlay_.add(attach_);
  attachOverlay_.add_overlay(attachBadge_);
  // Clicks pass through the badge to the attach button beneath it.
  attachOverlay_.set_overlay_pass_through(attachBadge_, true);
  tessel::view::makeIconButton(settings_, "emblem-system-symbolic", l10n.chatSettings());
  settings_.signal_clicked().connect(
      [this] { tessel::spawn(onTapSetting(dynamic_cast<Gtk::Window*>(get_toplevel()))); });

  buildChatTypeMenu();
  controls_.pack_start(newChat_, Gtk::PACK_SHRINK);
  controls_.pack_start(rename_, Gtk::PACK_SHRINK);
  controls_.pack_start(delete_, Gtk::PACK_SHRINK);
  controls_.pack_start(attachOverlay_, Gtk::PACK_SHRINK);
  controls_.pack_start(settings_, Gtk::PACK_SHRINK);
  // Packed from the end with 7 px of padding, so the chat type pill sits at the right of the row.
  controls_.pack_end(chatType_, Gtk::PACK_SHRINK, 7);

  send_.set_valign(Gtk::ALIGN_END);
  send_.get_style_context()->add_class("circular");
  send_.signal_clicked().connect([this] { onSendOrStop(); });
  input_.get_style_context()->add_class("message-field");
  // The dictionary takes a good part of a second to load, which the start of the app
  // need not wait for: it loads when the field is first focused, to type in.
  spellingTrigger_ = input_.field().property_is_focus().signal_changed().connect([this] {
    if (!input_.field().is_focus()) return;
    // Disconnected on the first focus, so the checker starts only once however often the field is
    // focused again.
    spellingTrigger_.disconnect();
    spelling_.start(checkSpelling(&input_.field(), std::string(l10n.localeName())));
  });
  fieldTap_ = Gtk::GestureMultiPress::create(input_.field());
  // In the capture phase the gesture sees the press before the field handles it.
  fieldTap_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  fieldTap_->signal_pressed().connect(
      [this](int, double, double) { tessel::spawn(onFieldTapped(showChat_)); });
  inputRow_.pack_start(input_, Gtk::PACK_EXPAND_WIDGET);
  inputRow_.pack_start(send_, Gtk::PACK_SHRINK);

  pack_start(controls_, Gtk::PACK_SHRINK);
  pack_start(inputRow_, Gtk::PACK_SHRINK);

  tessel::view::bindNode(*this, state.sendBtnRN, [this] { showSendOrStop(); });
  tessel::view::bindNode(*this, state.chatType, [this] { showChatType(); });
  tessel::view::bindNode(*this, state.filePicked, [this] { showAttachBadge(); });
  // Draws each part from the current state once, at construction.
  showSendOrStop();
  showChatType();
  show_all();
  // Runs after show_all because the badge opts out of show_all and needs its visibility set here.
  showAttachBadge();
}

void InputBar::buildChatTypeMenu() {
  for (size_t i = 0; i < std::size(chatTypes); ++i) {
    Gtk::ModelButton& item = chatTypeItem_[i];
    item.property_role() = Gtk::BUTTON_ROLE_RADIO;
    item.property_text() = chatTypeName(chatTypes[i]);
    // Only the state is set. showChatType, which is bound to that node, then updates the pill and
    // the radio items.
    item.signal_clicked().connect([type = chatTypes[i]] { home::home().chatType.setValue(type); });
    chatTypeItems_.pack_start(item, Gtk::PACK_SHRINK);
  }
  chatTypeItems_.set_border_width(6);
  chatTypeItems_.show_all();
  chatTypeMenu_.add(chatTypeItems_);
  chatType_.set_popover(chatTypeMenu_);
  chatType_.set_tooltip_text(tessel::l10n::LibL10n::current().select());
  chatType_.set_valign(Gtk::ALIGN_CENTER);
  chatType_.get_style_context()->add_class("chat-type-pill");
  chatTypeContent_.pack_start(chatTypeIcon_, Gtk::PACK_SHRINK);
  chatTypeContent_.pack_start(chatTypeName_, Gtk::PACK_SHRINK);
  chatType_.add(chatTypeContent_);
}

void InputBar::showChatType() {
  const ChatType type = home::home().chatType.value();
  chatTypeIcon_.set_from_icon_name(chatTypeIcon(type), Gtk::ICON_SIZE_MENU);
  chatTypeName_.set_text(chatTypeName(type));
  for (size_t i = 0; i < std::size(chatTypes); ++i) {
    // Only the item whose type matches the state is active.
    chatTypeItem_[i].property_active() = chatTypes[i] == type;
  }
}

void InputBar::showSendOrStop() {
  const home::HomeState& state = home::home();
  // Stop shows only while a chat is current and listed in loadingChatIds. With no current chat,
  // the button sends.
  showsStop_ = state.curChatId && state.loadingChatIds.contains(*state.curChatId);
  send_.set_image_from_icon_name(showsStop_ ? "media-playback-stop-symbolic" : "go-up-symbolic");
  tessel::view::nameIconControl(send_, showsStop_ ? l10n.stopAnswer() : l10n.sendMessage());
  auto style = send_.get_style_context();
  // The two style classes are swapped, so only one of them is on the button at a time.
  if (showsStop_) {
    style->remove_class("suggested-action");
    style->add_class("destructive-action");
  } else {
    style->remove_class("destructive-action");
    style->add_class("suggested-action");
  }
}

void InputBar::showAttachBadge() {
  attachBadge_.set_visible(home::home().filePicked.value().has_value());
}

void InputBar::onSendOrStop() {
  // Uses the flag set at the last redraw, so a click does what the icon shows.
  if (showsStop_) {
    chat::onStopStreamSub(currentChatId());
  } else {
    tessel::spawn(chat::onCreateRequest(currentChatId()));
  }
}

// In the narrow layout a tap in the field brings the chat forward, then shows its end. The
// bar may be gone by then, so nothing here reaches it.
tessel::Task<void> InputBar::onFieldTapped(std::function<tessel::Task<void>()> showChat) {
  // Waits for the chat page to come forward only when it is not already the current page.
  if (home::home().curPage.value() != home::HomePageEnum::chat) co_await showChat();
  // A fixed 400 ms pause before scrolling.
  co_await tessel::sleepFor(std::chrono::milliseconds(400));
  // Goes through the registered UI port, which may be unset by then. In that case nothing scrolls.
  if (home::home().ui) co_await home::home().ui->scrollToBottom();
}

}  // namespace quorix::view
