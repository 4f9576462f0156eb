#pragma once

#include <gtkmm/stack.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/view/home/markdown_copy_page.h"
#include "quorix_app/view/transcript/transcript_view.h"
#include "tessel/async/task.h"
#include "tessel/node/r_node.h"
#include "tessel/store/store_property.h"
#include "tessel/utils/source_handle.h"

namespace quorix::view {

// The messages of the chat on screen, one block each. Everything it shows comes from the
// home state and the settings: `chatRN` rebuilds every block, a message's node
// (`chatItemRN`) only that block, `loadingChatIdRN` the marks of answers in progress,
// `sendBtnRN` the replay buttons, `chatFabRN` the jump button, `RNodes::dark` the colours,
// the setting `softWrap` the code blocks, `showReasoning` and `showUsage` the answers and
// `scrollSwitchChat` whether a pull past either end switches to the neighbouring chat. The
// message actions ask through the home state's port (`home().ui`). The home page wires its port's
// scrolling to scrollToBottom and setFabAutoHide, and opens the image page on signalOpenImage.
class ChatPage : public Gtk::Stack {
 public:
  ChatPage();
  ChatPage(const ChatPage&) = delete;
  ChatPage& operator=(const ChatPage&) = delete;
  ~ChatPage() override;

  // Animates the messages to their end; completes when they are there.
  tessel::Task<void> scrollToBottom();
  // Whether the jump button comes back when the messages scroll; off while an answer
  // streams.
  void setFabAutoHide(bool enabled);

  // A tap on an image, with the image's source: a local path or an address.
  sigc::signal<void(std::string)>& signalOpenImage() { return openImage_; }

  TranscriptView& transcript() { return transcript_; }

 private:
  struct Alive;

  // Sets everything the page shows.
  void showAll();
  void rebuild();
  // Sends the bodies a switch to another chat left for later.
  void sendLaterBodies();
  void watchItem(const std::string& id);
  void unwatchItems();
  void updateItem(const std::string& id);
  void refreshProgress();
  void refreshReplay();
  void applyTheme();
  TranscriptBlock blockOf(const chat::ChatHistoryItem& item, bool withBody = true);
  std::string bodyOf(const chat::ChatHistoryItem& item);
  std::optional<chat::ChatHistoryItem> shownItem(const std::string& id) const;
  void watchAudio(const chat::ChatHistoryItem& item);
  void followAudio(const std::string& id);
  void unwatchAudio();
  std::optional<chat::ChatContent> shownAudio(const std::string& id) const;
  void onAudioAction(const TranscriptAction& action);
  static tessel::Task<void> showAudio(std::weak_ptr<Alive> alive, std::string id, std::string path);
  void onAction(const TranscriptAction& action);
  void switchByPull(const std::string& direction);
  void runAction(const std::string& name, const chat::ChatHistoryItem& item);
  void openFreeCopy(const chat::ChatHistoryItem& item);
  static tessel::Task<void> showActionMenu(std::weak_ptr<Alive> page, chat::ChatHistoryItem item);

  TranscriptView transcript_;
  std::unique_ptr<MarkdownCopyPage> freeCopy_;
  std::optional<std::string> shownChatId_;
  std::map<std::string, tessel::RNode::Listener> itemListeners_;
  // By audio id: each shown audio card follows its file's status.
  std::map<std::string, tessel::RNode::Listener> audioListeners_;
  // Whether each shown answer was last drawn in progress.
  std::map<std::string, bool> progress_;
  std::unique_ptr<tessel::store::PropertyListenable<bool>> softWrap_;
  tessel::RNode::Listener softWrapListener_;
  // The settings of what answers show besides their text; either redraws every block.
  std::unique_ptr<tessel::store::PropertyListenable<bool>> showReasoning_;
  std::unique_ptr<tessel::store::PropertyListenable<bool>> showUsage_;
  tessel::RNode::Listener answerExtrasListener_;
  std::unique_ptr<tessel::store::PropertyListenable<bool>> scrollSwitchChat_;
  tessel::RNode::Listener scrollSwitchChatListener_;
  // Where the next chat shown comes in from: set by a pull that switched chats.
  TranscriptView::Arrival arrival_ = TranscriptView::Arrival::inPlace;
  // Messages whose bodies follow the first screen of a chat just switched to.
  std::unordered_set<std::string> laterBodies_;
  tessel::SourceHandle laterBodiesIdle_;
  std::shared_ptr<Alive> alive_;
  sigc::signal<void(std::string)> openImage_;
};

}  // namespace quorix::view
