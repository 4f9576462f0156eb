/*
 * Shows the current chat as a transcript inside a Gtk::Stack that can also hold a free-copy page.
 * rebuild turns every readable message into a TranscriptBlock. It gives full HTML bodies at once
 * only for the same chat or for a window of firstScreenBlocks messages, and sends the rest from an
 * idle callback. Listeners on home-state and settings nodes call rebuild, updateItem,
 * refreshProgress or refreshReplay, and each rebuild first drops the message and audio listeners
 * of the last one. Transcript actions arrive through onAction, and coroutines that may outlive the
 * page reach it only through the weak Alive handle.
 */
#include "quorix_app/view/home/chat_page.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <utility>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/audio_cards.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/message_actions.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/message_html.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/node/r_nodes.h"
#include "tessel/view/app_theme.h"
#include "tessel/view/node_binding.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {

// Owned by the page through alive_, so weak pointers handed to coroutines expire when the page is
// destroyed.
struct ChatPage::Alive {
  ChatPage* page;
};

namespace {

using chat::ChatHistoryItem;
using chat::ChatRole;
using home::home;
using l10n::l10n;

// userOnly marks actions offered only on the user's own messages.
struct MessageAction {
  const char* name;
  const char* icon;
  bool userOnly;
};

// In the order the bar and the menu show them.
constexpr std::array<MessageAction, 5> messageActions{{
    {"freeCopy", "edit-select-all-symbolic", false},
    {"replay", "view-refresh-symbolic", true},
    {"edit", "document-edit-symbolic", true},
    {"delete", "edit-delete-symbolic", false},
    {"copy", "edit-copy-symbolic", false},
}};

// Any name not matched above gets the copy label.
std::string labelOf(std::string_view action) {
  const auto& lib = tessel::l10n::LibL10n::current();
  if (action == "freeCopy") return l10n.freeCopy();
  if (action == "replay") return l10n.replay();
  if (action == "edit") return lib.edit();
  if (action == "delete") return l10n.delete_();
  return lib.copy();
}

bool isMessageAction(std::string_view name) {
  return std::any_of(messageActions.begin(), messageActions.end(),
                     [&](const MessageAction& action) { return action.name == name; });
}

// False when no chat is current.
bool chatIsLoading() {
  return home().curChatId && home().loadingChatIds.contains(*home().curChatId);
}

// For example, an assistant message gets freeCopy, delete and copy, and a user message also gets
// replay and edit unless withReplay is false.
std::vector<const MessageAction*> actionsFor(const ChatHistoryItem& item, bool withReplay) {
  std::vector<const MessageAction*> offered;
  for (const MessageAction& action : messageActions) {
    if (action.userOnly && item.role != ChatRole::user) continue;
    if (!withReplay && std::string_view(action.name) == "replay") continue;
    offered.push_back(&action);
  }
  return offered;
}

// Only assistant and tool messages show a progress state.
bool showsProgress(ChatRole role) { return role == ChatRole::assist || role == ChatRole::tool; }

// A menu row: a flat button holding an icon and a left-aligned label.
Gtk::Button& actionRow(const MessageAction& action) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 13);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(action.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  auto* label = Gtk::make_managed<Gtk::Label>(labelOf(action.name));
  label->set_xalign(0);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*label);
  row->set_margin_start(7);
  row->set_margin_end(7);
  row->set_margin_top(5);
  row->set_margin_bottom(5);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*row);
  return *button;
}

}  // namespace

// The settings' listenable nodes are kept as members so the listeners attached below stay tied to
// them for the page's lifetime.
ChatPage::ChatPage()
    : softWrap_(store::Stores::setting().softWrap().listenable()),
      showReasoning_(store::Stores::setting().showReasoning().listenable()),
      showUsage_(store::Stores::setting().showUsage().listenable()),
      scrollSwitchChat_(store::Stores::setting().scrollSwitchChat().listenable()),
      alive_(std::make_shared<Alive>(Alive{this})) {
  add(transcript_, "chat");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  transcript_.signalAction().connect(sigc::mem_fun(*this, &ChatPage::onAction));
  // A page reset in the transcript sends labels, theme, options and blocks again through showAll.
  transcript_.signalPageReset().connect(sigc::mem_fun(*this, &ChatPage::showAll));

  tessel::view::bindNode(*this, home().chatRN, [this] { rebuild(); });
  tessel::view::bindNode(*this, home().loadingChatIdRN, [this] { refreshProgress(); });
  tessel::view::bindNode(*this, home().sendBtnRN, [this] { refreshReplay(); });
  tessel::view::bindNode(*this, home().chatFabRN, [this] { transcript_.refreshFab(); });
  // Role colours follow the accent, which differs between the light and the dark theme.
  tessel::view::bindNode(*this, tessel::RNodes::dark(), [this] {
    applyTheme();
    rebuild();
  });
  // Soft wrap and pull switching only reconfigure the view, while reasoning and usage change the
  // message HTML and so need a rebuild.
  softWrapListener_ =
      tessel::RNode::listener([this] { transcript_.setSoftWrap(softWrap_->value()); });
  softWrap_->addListener(softWrapListener_);
  answerExtrasListener_ = tessel::RNode::listener([this] { rebuild(); });
  showReasoning_->addListener(answerExtrasListener_);
  showUsage_->addListener(answerExtrasListener_);
  scrollSwitchChatListener_ =
      tessel::RNode::listener([this] { transcript_.setPullSwitch(scrollSwitchChat_->value()); });
  scrollSwitchChat_->addListener(scrollSwitchChatListener_);

  showAll();
  show_all();
}

void ChatPage::showAll() {
  // secondsShort gets the "{n}" placeholder so the view can fill in the number itself.
  std::map<std::string, std::string> labels{
      {"imageError", tessel::l10n::LibL10n::current().error() + " Log"},
      {"secondsShort", l10n.secondsShort("{n}")},
      {"toTop", l10n.toTop()},
      {"toBottom", l10n.toBottom()},
      {"role-user", l10n.you()},
      {"role-assist", l10n.assistant()},
      {"role-system", l10n.system()},
      {"role-tool", l10n.tool()}};
  for (const MessageAction& action : messageActions) labels[action.name] = labelOf(action.name);
  transcript_.setLabels(labels);
  applyTheme();
  transcript_.setSoftWrap(softWrap_->value());
  transcript_.setPullSwitch(scrollSwitchChat_->value());
  // Forgetting the shown chat makes the next rebuild treat it as new: it starts at the top, and
  // its bodies are windowed.
  shownChatId_.reset();
  rebuild();
}

ChatPage::~ChatPage() {
  unwatchItems();
  unwatchAudio();
}

tessel::Task<void> ChatPage::scrollToBottom() { return transcript_.scrollToBottom(); }

void ChatPage::setFabAutoHide(bool enabled) { transcript_.setFabAutoHide(enabled); }

void ChatPage::applyTheme() {
  transcript_.setTheme(tessel::RNodes::dark().value(),
                       cssColor(0xFF000000 | tessel::view::UIs::primaryColor));
}

// Bodies made before a switch to another chat is painted; the rest follow at once after.
constexpr size_t firstScreenBlocks = 24;

namespace {

// Where the bodies made first begin, so that `itemId` lies in their middle. Counted as
// rebuild() counts, without the messages it leaves out.
size_t firstBodyAround(const chat::ChatItems& items, const std::string& itemId) {
  // For example, a target at counted index 30 starts the window at 18, so bodies 18 to 41 come
  // first; a target at index 5, or one not found, starts at 0.
  size_t index = 0;
  for (const ChatHistoryItem& item : items) {
    if (item.toolCalls && chat::isEmptyAnswer(item)) continue;
    if (item.id == itemId) return index > firstScreenBlocks / 2 ? index - firstScreenBlocks / 2 : 0;
    ++index;
  }
  return 0;
}

}  // namespace

void ChatPage::rebuild() {
  // Everything left from the previous rebuild goes first, including the pending idle handle, so no
  // stale bodies or listeners remain.
  unwatchItems();
  unwatchAudio();
  progress_.clear();
  laterBodies_.clear();
  laterBodiesIdle_ = {};
  const store::ChatRef chat = home().curChat();
  const std::optional<std::string> chatId = chat ? std::optional(chat->id) : std::nullopt;
  // Another chat starts at its top; the same chat keeps its place.
  const bool sameChat = chatId == shownChatId_;
  std::optional<home::OpenAt> openAt;
  if (chatId && home().openAt && home().openAt->chatId == *chatId) {
    // The open-at request is consumed here, so it applies to one rebuild only.
    openAt = std::exchange(home().openAt, std::nullopt);
  }
  std::vector<TranscriptBlock> blocks;
  if (chat) {
    // A chat opened at a message gets the bodies around that message first.
    const size_t firstWithBody = openAt ? firstBodyAround(*chat->items, openAt->itemId) : 0;
    size_t index = 0;
    size_t withBodies = 0;
    for (const ChatHistoryItem& item : *chat->items) {
      // Every message is watched, hidden tool-call requests included.
      watchItem(item.id);
      // The model's bare request to run tools is not for reading; its results show instead.
      if (item.toolCalls && chat::isEmptyAnswer(item)) continue;
      // The window counts only shown messages; it opens at firstWithBody and holds at most
      // firstScreenBlocks bodies.
      const bool nearTarget = index >= firstWithBody && withBodies < firstScreenBlocks;
      ++index;
      // The same chat gets every body at once so the view keeps its place.
      const bool withBody = sameChat || nearTarget;
      if (withBody) ++withBodies;
      blocks.push_back(blockOf(item, withBody));
      if (!withBody) laterBodies_.insert(item.id);
      watchAudio(item);
      // progress_ records the initial state that refreshProgress compares against.
      if (showsProgress(item.role)) progress_[item.id] = blocks.back().inProgress;
    }
  }
  transcript_.setBlocks(blocks, sameChat,
                        std::exchange(arrival_, TranscriptView::Arrival::inPlace));
  if (openAt) transcript_.showMessage(openAt->itemId, openAt->mark);
  shownChatId_ = chatId;
  refreshReplay();
  if (!laterBodies_.empty()) {
    // The idle callback runs after the first blocks are painted; the handle is released inside
    // because returning G_SOURCE_REMOVE already ends the source.
    laterBodiesIdle_ = tessel::SourceHandle(g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* page = static_cast<ChatPage*>(self);
          page->laterBodiesIdle_.release();
          page->sendLaterBodies();
          return G_SOURCE_REMOVE;
        },
        this));
  }
}

// One walk over the chat: looking each message up would be quadratic in a long chat.
void ChatPage::sendLaterBodies() {
  // Emptying laterBodies_ here sends each waiting body once.
  const std::unordered_set<std::string> later = std::exchange(laterBodies_, {});
  std::vector<std::pair<std::string, std::string>> bodies;
  if (const store::ChatRef chat = home().curChat()) {
    for (const ChatHistoryItem& item : *chat->items) {
      if (later.contains(item.id)) bodies.emplace_back(item.id, bodyOf(item));
    }
  }
  transcript_.setBodies(bodies);
}

void ChatPage::watchItem(const std::string& id) {
  auto listener = tessel::RNode::listener([this, id] { updateItem(id); });
  home().chatItemRN(id).addListener(listener);
  // A message watched again replaces its earlier listener in the map.
  itemListeners_[id] = std::move(listener);
}

// A chat switch drops the message nodes; the listeners of the nodes still there go now.
void ChatPage::unwatchItems() {
  for (const auto& [id, listener] : std::exchange(itemListeners_, {})) {
    // A node that is no longer in the map is skipped.
    const auto node = home().chatItemRNMap.find(id);
    if (node != home().chatItemRNMap.end()) node->second->removeListener(listener);
  }
}

void ChatPage::watchAudio(const ChatHistoryItem& item) {
  for (const chat::ChatContent& piece : item.content) {
    if (piece.type == chat::ChatContentType::audio) {
      // Each audio piece is followed by its own coroutine, which reaches the page only through
      // alive_.
      tessel::spawn(showAudio(alive_, piece.id, piece.raw));
    }
  }
}

// Learns the card's status (and, the first time, the file's length), then follows it.
tessel::Task<void> ChatPage::showAudio(std::weak_ptr<Alive> alive, std::string id,
                                       std::string path) {
  // Nothing is followed when the card could not be shown.
  if (!co_await home::showAudioCard(id, path)) co_return;
  // The page may have been destroyed while the card was awaited.
  if (const auto page = alive.lock()) page->page->followAudio(id);
}

void ChatPage::followAudio(const std::string& id) {
  home::AudioStatusNode* status = home::audioCards().statusOf(id);
  // Skipped when there is no status, the audio is already followed, or the chat was switched while
  // awaiting.
  if (!status || audioListeners_.contains(id) || !shownAudio(id)) return;
  auto show = [this, id, status] {
    transcript_.setAudioState(id, status->value().playing, status->value().progress());
  };
  auto listener = tessel::RNode::listener(show);
  status->addListener(listener);
  audioListeners_[id] = std::move(listener);
  // Called once now so the card shows its current state before any change.
  show();
}

void ChatPage::unwatchAudio() {
  for (const auto& [id, listener] : std::exchange(audioListeners_, {})) {
    if (home::AudioStatusNode* status = home::audioCards().statusOf(id)) {
      status->removeListener(listener);
    }
  }
}

// Scans every message and returns the first audio piece with this id.
std::optional<chat::ChatContent> ChatPage::shownAudio(const std::string& id) const {
  const store::ChatRef chat = home().curChat();
  if (!chat) return std::nullopt;
  for (const ChatHistoryItem& item : *chat->items) {
    for (const chat::ChatContent& piece : item.content) {
      if (piece.type == chat::ChatContentType::audio && piece.id == id) return piece;
    }
  }
  return std::nullopt;
}

void ChatPage::onAudioAction(const TranscriptAction& action) {
  const auto piece = shownAudio(action.blockId);
  home::AudioStatusNode* status = home::audioCards().statusOf(action.blockId);
  if (!piece || !status) return;
  // Only toggle and seek are handled; other values are ignored.
  if (action.value == "toggle") {
    home::onTapAudioCtrl(piece->raw, *status);
  } else if (action.value == "seek") {
    home::onSeekAudio(*status, action.number);
  }
}

void ChatPage::updateItem(const std::string& id) {
  // The view asks for the body only when it needs one; nullopt means the message has left the
  // current chat.
  transcript_.updateBlock(id, [this, id]() -> std::optional<std::string> {
    const auto item = shownItem(id);
    if (!item) return std::nullopt;
    return bodyOf(*item);
  });
}

std::string ChatPage::bodyOf(const ChatHistoryItem& item) {
  return messageHtml(item,
                     [this](const std::string& source) { return transcript_.imageUrl(source); },
                     {.reasoning = showReasoning_->value(),
                      .usage = showUsage_->value(),
                      .inProgress = home().loadingChatIds.contains(item.id)});
}

void ChatPage::refreshProgress() {
  // Only changed entries are touched; for example, when loading ends, the block's flag turns false
  // and its body is rebuilt.
  for (auto& [id, inProgress] : progress_) {
    const bool now = home().loadingChatIds.contains(id);
    if (now == inProgress) continue;
    inProgress = now;
    transcript_.setInProgress(id, now);
    // Thinking cut short by stop or a failure folds like thinking that ended.
    updateItem(id);
  }
}

void ChatPage::refreshReplay() {
  // Replay is hidden on every block while the current chat is loading.
  transcript_.setHiddenActions(chatIsLoading() ? std::vector<std::string>{"replay"}
                                               : std::vector<std::string>{});
}

TranscriptBlock ChatPage::blockOf(const ChatHistoryItem& item, bool withBody) {
  TranscriptBlock block = roleBlock(item);
  block.inProgress = showsProgress(item.role) && home().loadingChatIds.contains(item.id);
  if (withBody) block.html = bodyOf(item);
  // Blocks always carry replay; while loading, refreshReplay hides it instead of rebuilding.
  for (const MessageAction* action : actionsFor(item, true)) block.actions.push_back(action->name);
  return block;
}

std::optional<ChatHistoryItem> ChatPage::shownItem(const std::string& id) const {
  const store::ChatRef chat = home().curChat();
  if (!chat) return std::nullopt;
  // Searches from the newest message back, so it returns the last item with this id.
  const auto found = std::find_if(chat->items->rbegin(), chat->items->rend(),
                                  [&](const ChatHistoryItem& item) { return item.id == id; });
  if (found == chat->items->rend()) return std::nullopt;
  return *found;
}

void ChatPage::onAction(const TranscriptAction& action) {
  if (action.name == "image") {
    openImage_.emit(action.value);
    return;
  }
  if (action.name == "audio") {
    onAudioAction(action);
    return;
  }
  if (action.name == "switch") {
    switchByPull(action.value);
    return;
  }
  // Without a ui this falls through to the check below, which finds no message, so nothing
  // happens.
  if (action.name == "imageError" && home().ui) {
    tessel::spawn(home().ui->alert(tessel::l10n::LibL10n::current().error(), action.value));
    return;
  }
  // Only the menu and known message actions look up a message; any other name ends here.
  const bool forMessage = action.name == "menu" || isMessageAction(action.name);
  const auto item = forMessage ? shownItem(action.blockId) : std::nullopt;
  if (!item) return;
  if (action.name == "menu") {
    tessel::spawn(showActionMenu(alive_, *item));
  } else {
    runAction(action.name, *item);
  }
}

// Past the top lies the previous (older) chat, past the bottom the next (newer) one.
void ChatPage::switchByPull(const std::string& direction) {
  // arrival_ changes only if the chat really changed; for example, pulling "previous" at the
  // oldest chat leaves it inPlace.
  const std::optional<std::string> before = home().curChatId;
  if (direction == "previous") home::switchPreviousChat();
  if (direction == "next") home::switchNextChat();
  if (home().curChatId != before) {
    arrival_ = direction == "previous" ? TranscriptView::Arrival::fromAbove
                                       : TranscriptView::Arrival::fromBelow;
  }
  // Called on every pull, so the view leaves its pull state even when no switch happened.
  transcript_.endPullSwitch();
}

void ChatPage::runAction(const std::string& name, const ChatHistoryItem& item) {
  if (name == "freeCopy") {
    openFreeCopy(item);
  } else if (name == "replay") {
    // Replay needs a current chat id and does nothing without one.
    if (home().curChatId) tessel::spawn(chat::onTapReplay(*home().curChatId, item));
  } else if (name == "edit") {
    tessel::spawn(home::onTapEditMsg(item));
  } else if (name == "delete") {
    tessel::spawn(home::onTapDelChatItem(item));
  } else if (name == "copy") {
    tessel::spawn(home::onTapCopyMsg(item));
  }
}

void ChatPage::openFreeCopy(const ChatHistoryItem& item) {
  // The page last shown is replaced here rather than on back, which its own button runs.
  freeCopy_ = std::make_unique<MarkdownCopyPage>(item, [this] { set_visible_child(transcript_); });
  // Each call makes a new page in freeCopy_, and its back button returns the stack to transcript_.
  add(*freeCopy_);
  set_visible_child(*freeCopy_);
}

// The message's actions as full rows, for a right click or a long press.
tessel::Task<void> ChatPage::showActionMenu(std::weak_ptr<Alive> alive, ChatHistoryItem item) {
  Gtk::Window* parent = nullptr;
  // Once the page is gone, the dialog opens with no parent.
  if (const auto page = alive.lock())
    parent = dynamic_cast<Gtk::Window*>(page->page->get_toplevel());
  // Replay is left out of the menu while the chat is loading.
  const auto actions = actionsFor(item, !chatIsLoading());
  tessel::view::RoundDialog dialog(parent, "");
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (size_t index = 0; index < actions.size(); ++index) {
    Gtk::Button& row = actionRow(*actions[index]);
    // The row's index is the dialog's result and maps back into actions.
    row.signal_clicked().connect([&dialog, index] { dialog.close(static_cast<int>(index)); });
    rows->pack_start(row, Gtk::PACK_SHRINK);
  }
  rows->show_all();
  dialog.setChild(*rows);
  const auto chosen = co_await dialog.run();
  const auto page = alive.lock();
  // A closed dialog or a destroyed page runs nothing.
  if (!chosen || !page) co_return;
  // The pointers in actions refer to the constant array, so they remain valid after the await.
  page->page->runAction(actions[static_cast<size_t>(*chosen)]->name, item);
}

}  // namespace quorix::view
