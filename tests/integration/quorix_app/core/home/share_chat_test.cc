/*
 * Tests sharing the current chat as text or as a picture. onShareChat asks through the UI port
 * which form to use. Text copies the chat as markdown to the clipboard. Picture takes what the
 * port renders, writes it to the temporary folder under a name built from the chat's name, opens
 * it, and offers to save it elsewhere from a snack bar. SetUp swaps in a fake clipboard, opener,
 * folders and file chooser, sets the user avatar, turns compression off and makes a named
 * two-message chat current. TearDown turns compression back on.
 */
#include "quorix_app/core/home/share_chat.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ports.h"
#include "support/fake_ui_port.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/file_bytes.h"

namespace quorix::home {
namespace {

using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::runUntil;
using tessel::platform::Ports;

// Positions of Image and Text among the offered choices.
constexpr size_t pickImage = 0;
constexpr size_t pickText = 1;

class ShareChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home().allHistories = ChatMap();
    Ports::provide<tessel::platform::Clipboard>(clipboard);
    Ports::provide<tessel::platform::UrlOpener>(opener);
    Ports::provide<tessel::platform::StandardDirs>(dirs);
    Ports::provide<tessel::platform::FileSelector>(files);
    dirs->temporaryDir = temporary.path().string();
    runUntil(store::Stores::setting().avatar().put("🧐"));
    runUntil(store::Stores::setting().compressImg().put(false));
    chat->id = "chat";
    chat->name = "Trip";
    chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::user, "Hi"));
    chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "Hello"));
    home().allHistories.putFirst(chat);
    switchChat("chat");
    // A small saved picture becomes what the fake port returns as the rendered chat.
    ASSERT_TRUE(tessel::testing::savePicture(temporary / "drawn.png", 4, 3, 0x336699FF));
    ui.picture = tessel::readFileBytes(temporary / "drawn.png");
  }
  void TearDown() override { runUntil(store::Stores::setting().compressImg().put(true)); }

  // The one file the share wrote, which it then opened.
  std::string opened() const {
    const std::vector<std::string> files = opener->openedFiles();
    // Empty when no file or more than one file was opened, so the comparison with the expected
    // path fails.
    return files.size() == 1 ? files[0] : "";
  }

  testing::FakeUiPort ui;
  std::shared_ptr<tessel::testing::FakeClipboard> clipboard =
      std::make_shared<tessel::testing::FakeClipboard>();
  std::shared_ptr<tessel::testing::FakeUrlOpener> opener =
      std::make_shared<tessel::testing::FakeUrlOpener>();
  tessel::testing::TempDir temporary;
  std::shared_ptr<tessel::testing::FakeStandardDirs> dirs =
      std::make_shared<tessel::testing::FakeStandardDirs>("");
  std::shared_ptr<tessel::testing::FakeFileSelector> files =
      std::make_shared<tessel::testing::FakeFileSelector>();
  store::ChatRef chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
};

TEST_F(ShareChatTest, WithoutAChatOnlyTellsSo) {
  home().curChatId = "gone";
  runUntil(onShareChat(ui));
  // The current id is not in the map, so only a snack bar naming the id appears and no dialog is
  // shown.
  EXPECT_EQ(ui.snackBars, std::vector<std::string>{"Share Chat(gone): null"});
  EXPECT_TRUE(ui.dialogs.empty());
}

TEST_F(ShareChatTest, AsksImageOrTextAndDismissingDoesNothing) {
  // No pick is set, so the choice is dismissed and nothing is copied, rendered or announced.
  runUntil(onShareChat(ui));
  EXPECT_EQ(ui.dialogs, std::vector<std::string>{"Share"});
  EXPECT_EQ(ui.offered, (std::vector<std::string>{"Image", "Text"}));
  EXPECT_TRUE(clipboard->texts.empty());
  EXPECT_TRUE(ui.rendered.empty());
  EXPECT_TRUE(ui.snackBars.empty());
}

TEST_F(ShareChatTest, TextCopiesTheChatsMarkdown) {
  ui.nextPick = pickText;
  runUntil(onShareChat(ui));
  // Each message becomes its role's sign on one line and its text on the next: the avatar for the
  // user and the robot for the assistant.
  EXPECT_EQ(clipboard->texts, std::vector<std::string>{"🧐\nHi\n🤖\nHello\n"});
  EXPECT_EQ(ui.snackBars, std::vector<std::string>{"Copied"});
  EXPECT_TRUE(ui.rendered.empty());
}

TEST_F(ShareChatTest, PictureIsWrittenUnderASafeNameAndOpened) {
  // A missing or empty name becomes Untitled. A leading dot and every slash become underscores, so
  // "../../x" gives "_._.._x" and stays in the folder. Compression picks .jpg, except that a
  // picture too tall for JPEG stays .png.
  const struct {
    std::optional<std::string> name;
    bool compress;
    const char* file;
    bool tallerThanJpeg = false;
  } cases[] = {
      {"Trip", false, "Trip.png"},           {"Trip", true, "Trip.jpg"},
      {std::nullopt, false, "Untitled.png"}, {"", false, "Untitled.png"},
      {"../../x", false, "_._.._x.png"},     {"a/b", true, "a_b.jpg"},
      {"Long", true, "Long.png", true},
  };
  const std::string small = ui.picture;
  // A 1-by-65536 picture, one row past JPEG's largest height, for the case that must stay PNG.
  ASSERT_TRUE(tessel::testing::savePicture(temporary / "tall.png", 1, 65536, 0x336699FF));
  const std::string tall = tessel::readFileBytes(temporary / "tall.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    chat->name = c.name;
    ui.picture = c.tallerThanJpeg ? tall : small;
    runUntil(store::Stores::setting().compressImg().put(c.compress));
    // Clearing what the last case opened and showed makes each case check only its own share.
    opener->opened.clear();
    ui.snackBars.clear();
    ui.nextPick = pickImage;
    runUntil(onShareChat(ui));

    EXPECT_EQ(opened(), temporary / c.file);
    const std::string written = tessel::readFileBytes(temporary / c.file);
    // The written file must start with the signature of the format its extension names.
    const std::string_view magic = std::string_view(c.file).ends_with(".jpg") ? "\xFF\xD8\xFF"
                                                                               : "\x89PNG";
    EXPECT_TRUE(written.starts_with(magic));
    // The snack bar names the file and carries the Save as action.
    EXPECT_EQ(ui.snackBars, std::vector<std::string>{std::string(c.file) + " [Save as…]"});
    std::filesystem::remove(temporary / c.file);
  }
}

TEST_F(ShareChatTest, SaveAsWritesThePictureWhereThePersonChose) {
  ui.nextPick = pickImage;
  runUntil(onShareChat(ui));
  // The chosen path is set before the snack bar action runs. The action saves asynchronously,
  // hence the wait.
  files->chosen = temporary / "kept.png";
  ui.lastAction();
  tessel::testing::waitUntil([&] { return std::filesystem::exists(temporary / "kept.png"); });
  // The saved bytes are the rendered picture unchanged, since compression is off.
  EXPECT_EQ(tessel::readFileBytes(temporary / "kept.png"), ui.picture);
}

// Saving the picture elsewhere serves also when nothing here opens pictures.
TEST_F(ShareChatTest, APictureNothingOpensIsSaidAndStillOfferedToSave) {
  // When opening fails, the snack bar shows the library's no-app message instead of the file name
  // but keeps Save as.
  opener->failOpens = true;
  ui.nextPick = pickImage;
  runUntil(onShareChat(ui));
  EXPECT_EQ(ui.snackBars, std::vector<std::string>{
                              tessel::l10n::LibL10n::current().noAppForFile() + " [Save as…]"});
}

TEST_F(ShareChatTest, APictureThatFailsSharesNothing) {
  // With compression on, bytes that are not a picture fail to decode. An Invalid image dialog
  // appears and nothing is opened.
  runUntil(store::Stores::setting().compressImg().put(true));
  ui.picture = "not a picture";
  ui.nextPick = pickImage;
  runUntil(onShareChat(ui));
  EXPECT_EQ(ui.dialogs.back(), "Invalid image");
  EXPECT_TRUE(opener->opened.empty());
}

}  // namespace
}  // namespace quorix::home
