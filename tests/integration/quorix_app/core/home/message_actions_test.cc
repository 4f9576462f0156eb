/*
 * Tests editing, deleting and copying single messages in the current chat. SetUp clears any stored
 * "chat", installs a fake clipboard and builds a chat of three messages: a user question, a user
 * message with an image piece and a text piece, and an assistant answer. It then makes that chat
 * current. A listener on the chat's rebuild node counts notifications, so each test can check that
 * a change rebuilds once and a dismissed action not at all. stored() waits for writes, then reads
 * the chat back from the store.
 */
#include "quorix_app/core/home/message_actions.h"

#include <gtest/gtest.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ports.h"
#include "support/fake_ui_port.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"

namespace quorix::home {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::runUntil;

class MessageActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home().allHistories = ChatMap();
    home().ui = &ui;
    // Removing any stored chat first lets stored() tell whether this test wrote it.
    runUntil(store::Stores::history().remove("chat"));
    tessel::platform::Ports::provide<tessel::platform::Clipboard>(clipboard);
    chat->id = "chat";
    chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::user, "What is this?"));
    chat->items.edit().push_back(
        ChatHistoryItem::gen({ChatContent("", "/tmp/photo.png", ChatContentType::image),
                              ChatContent("", "A photo", ChatContentType::text)},
                             ChatRole::user));
    chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "A cat."));
    home().allHistories.putFirst(chat);
    switchChat("chat");
    chatRebuilds = 0;
    // The listener is added after the switch, so only rebuilds caused by the test itself are
    // counted.
    home().chatRN.addListener(countRebuilds);
  }
  void TearDown() override {
    home().chatRN.removeListener(countRebuilds);
    home().ui = nullptr;
  }

  const ChatHistoryItem& item(size_t index) const { return chat->items->at(index); }
  static std::optional<chat::ChatHistory> stored() {
    tessel::testing::runFor(std::chrono::milliseconds(20));
    const auto value = store::Stores::history().box().get("chat");
    if (!value) return std::nullopt;
    return *value->recordAs<chat::ChatHistory>();
  }

  testing::FakeUiPort ui;
  std::shared_ptr<tessel::testing::FakeClipboard> clipboard =
      std::make_shared<tessel::testing::FakeClipboard>();
  store::ChatRef chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  int chatRebuilds = 0;
  tessel::RNode::Listener countRebuilds = tessel::RNode::listener([this] { ++chatRebuilds; });
};

TEST_F(MessageActionsTest, EditingReplacesEveryPieceWithOneNewText) {
  const ChatHistoryItem photo = item(1);
  ui.nextText = "Two photos";
  runUntil(onTapEditMsg(photo));

  // The edit dialog is titled Edit and prefilled with the message as markdown: the image as
  // ![id](path), then the text piece on the next line.
  EXPECT_EQ(ui.dialogs.back(), "Edit|![" + photo.id + "](/tmp/photo.png)\nA photo");
  ASSERT_EQ(item(1).content.size(), 1u);
  EXPECT_EQ(item(1).content[0].type, ChatContentType::text);
  EXPECT_EQ(item(1).content[0].raw, "Two photos");
  // The replacement piece gets a fresh, non-empty id that differs from the old text piece's id.
  EXPECT_FALSE(item(1).content[0].id.empty());
  EXPECT_NE(item(1).content[0].id, photo.content[1].id);
  EXPECT_EQ(chatRebuilds, 1);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->items->at(1).content[0].raw, "Two photos");
}

TEST_F(MessageActionsTest, DismissedEditChangesNothing) {
  ui.nextText = std::nullopt;
  runUntil(onTapEditMsg(item(0)));
  EXPECT_EQ(item(0).content[0].raw, "What is this?");
  EXPECT_EQ(chatRebuilds, 0);
  EXPECT_FALSE(stored());
}

TEST_F(MessageActionsTest, DeletingAsksAboutTheRoleSignAndPosition) {
  runUntil(store::Stores::setting().avatar().put("🐱"));
  const ChatHistoryItem answer = item(2);
  ui.nextConfirm = false;
  runUntil(onTapDelChatItem(answer));
  // The title shows the role's sign, the robot for the assistant or the stored avatar for the
  // user, and the 1-based position, so index 2 gives #3.
  EXPECT_EQ(ui.dialogs.back(), "Attention|Delete Chat (🤖#3)?");
  EXPECT_EQ(chat->items->size(), 3u) << "dismissed";

  ui.nextConfirm = true;
  runUntil(onTapDelChatItem(item(0)));
  EXPECT_EQ(ui.dialogs.back(), "Attention|Delete Chat (🐱#1)?");
  ASSERT_EQ(chat->items->size(), 2u);
  // With the first message gone, the photo message moves to index 0.
  EXPECT_EQ(item(0).content[1].raw, "A photo");
  EXPECT_EQ(chatRebuilds, 1);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->items->size(), 2u);
}

TEST_F(MessageActionsTest, CopyPutsTheMarkdownOnTheClipboard) {
  // Copying puts the same markdown as the edit prefill on the clipboard.
  runUntil(onTapCopyMsg(item(1)));
  EXPECT_EQ(clipboard->texts,
            std::vector<std::string>{"![" + item(1).id + "](/tmp/photo.png)\nA photo"});
}

}  // namespace
}  // namespace quorix::home
