/*
 * Checks the resources tab of a settings screen against real files in the app's image and audio
 * folders, which SetUp empties before each test. Helpers write pictures and small audio files,
 * switch the shown kind, and wait until listing and image-card loading settle. Another helper
 * deletes a picture through the image page that its card opens. A fake audio player is provided
 * through Ports, and TearDown clears the shared audio card state. The tests cover what is listed,
 * the empty state, a tap during a load, deletes and their effect on an open chat, and screenshots
 * in two themes and widths.
 */
#include "quorix_app/view/settings/res_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/home/audio_cards.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/audio_res_card.h"
#include "support/dialog_driver.h"
#include "support/fake_ports.h"
#include "support/pictures.h"
#include "support/transcript_page.h"
#include "tessel/node/r_nodes.h"
#include "tessel/utils/paths.h"
#include "tessel/view/image_card.h"
#include "tessel/view/image_page.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

namespace fs = std::filesystem;
using res::ResType;
using tessel::testing::waitUntil;

// Real files in the app's folders, listed by the tab of a real settings screen.
class ResPageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    tessel::platform::Ports::provide<tessel::platform::AudioPlayer>(player_);
    // Only the entries inside each folder are removed; the folders themselves stay for the app to
    // list.
    for (const std::string* folder : {&tessel::Paths::img(), &tessel::Paths::audio()}) {
      for (const auto& entry : fs::directory_iterator(*folder)) fs::remove_all(entry.path());
    }
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    // The audio card map and playing id are shared state, so they are cleared after the screen is
    // torn down.
    home::audioCards().audioPlayerMap.clear();
    home::audioCards().playingId.reset();
    tessel::platform::Ports::remove<tessel::platform::AudioPlayer>();
  }

  // Writes a 64 by 48 picture of one colour; a failed save is recorded by EXPECT_TRUE, but the
  // path is still returned.
  static std::string picture(const std::string& name, guint32 rgba = 0x3584e4ff) {
    const std::string path = tessel::Paths::img() + "/" + name;
    EXPECT_TRUE(tessel::testing::savePicture(path, 64, 48, rgba));
    return path;
  }
  static std::string sound(const std::string& name) {
    const std::string path = tessel::Paths::audio() + "/" + name;
    std::ofstream(path) << "sound";
    return path;
  }
  ResPage& resPage() { return dynamic_cast<ResPage&>(tab(SettingsTab::res)); }
  // Shows the kind's tab and waits for its cards.
  ResPage& showRes(ResType type) {
    // The tab is only switched when needed, so repeated calls stay on the resources tab.
    if (settings().shownTab() != SettingsTab::res) showTab(SettingsTab::res);
    resPage().showType(type);
    waitUntil([this, type] {
      return !resPage().loading() && resPage().shownType() == type && !cardsLoading();
    });
    // After loading settles, the loop runs another 300 ms and waits for a drawn frame before the
    // page is returned.
    tessel::testing::runFor(std::chrono::milliseconds(300));
    tessel::testing::waitUntilDrawn(window_);
    return resPage();
  }
  // Deletes the picture of `path` from the image page its card opens.
  void deleteFromImagePage(const std::string& path) {
    // Taps the card to open its image page, deletes and confirms, then waits until the navigator
    // shows the settings page again.
    dynamic_cast<tessel::view::ImageCard*>(resPage().cardOf(path))->tap();
    waitUntil([this] {
      return dynamic_cast<tessel::view::ImagePage*>(app_->navigator().get_visible_child());
    });
    dynamic_cast<tessel::view::ImagePage&>(*app_->navigator().get_visible_child())
        .deleteButton()
        .clicked();
    tessel::testing::buttonLabelled(tessel::testing::openDialog(), lib().ok()).clicked();
    waitUntil([this] {
      return dynamic_cast<SettingsPage*>(app_->navigator().get_visible_child()) != nullptr;
    });
  }
  // True while any image card has neither loaded nor failed; cards of other kinds fail the cast
  // and are skipped.
  bool cardsLoading() {
    for (const std::string& path : resPage().files()) {
      auto* image = dynamic_cast<tessel::view::ImageCard*>(resPage().cardOf(path));
      if (image && !image->loaded() && !image->failed()) return true;
    }
    return false;
  }
  // Takes the vector by value and returns it sorted, so image lists compare without depending on
  // listing order.
  std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::ranges::sort(paths);
    return paths;
  }

  std::shared_ptr<tessel::testing::FakeAudioPlayer> player_ =
      std::make_shared<tessel::testing::FakeAudioPlayer>();
};

TEST_F(ResPageTest, EachTabListsItsFolderAgainWhenShown) {
  const std::string blue = picture("blue.png");
  const std::string orange = picture("orange.png", 0xe66100ff);
  // The hidden file sits in the image folder but is not expected in the listing, so two files are
  // awaited.
  std::ofstream(tessel::Paths::img() + "/.thumbnail") << "not the app's";
  const std::string voice = sound("voice.ogg");
  openSettings(SettingsTab::res);
  waitUntil([this] { return !resPage().loading() && resPage().files().size() == 2; });

  EXPECT_EQ(sorted(resPage().files()), (std::vector<std::string>{blue, orange}));
  for (const std::string& path : resPage().files()) {
    EXPECT_NE(dynamic_cast<tessel::view::ImageCard*>(resPage().cardOf(path)), nullptr) << path;
  }
  showRes(ResType::audio);
  EXPECT_EQ(resPage().files(), std::vector<std::string>{voice});
  auto* card = dynamic_cast<AudioResCard*>(resPage().cardOf(voice));
  ASSERT_NE(card, nullptr);
  waitUntil([card] { return card->progressText() == "00:00 / 01:00"; });

  // Written after the first listing; it appears only because showRes lists the folder again.
  const std::string green = picture("green.png", 0x2ec27eff);
  showRes(ResType::image);
  EXPECT_EQ(sorted(resPage().files()), (std::vector<std::string>{blue, green, orange}));
  EXPECT_FALSE(resPage().showsEmpty(ResType::image));

  fs::remove(voice);
  showRes(ResType::audio);
  EXPECT_TRUE(resPage().files().empty());
  EXPECT_TRUE(resPage().showsEmpty(ResType::audio));
}

// A second tap while a load runs starts no second load, yet the grid ends on the tab shown.
TEST_F(ResPageTest, ATapDuringALoadIsSkippedAndTheShownTabWins) {
  const std::string blue = picture("blue.png");
  sound("voice.ogg");
  openSettings(SettingsTab::res);
  waitUntil([this] { return !resPage().loading() && !resPage().files().empty(); });

  // The first call starts a load. The second call, made while it runs, starts none, yet the shown
  // type and files end as the image tab's.
  resPage().showType(ResType::audio);
  ASSERT_TRUE(resPage().loading());
  resPage().showType(ResType::image);
  EXPECT_TRUE(resPage().loading());
  waitUntil([this] { return !resPage().loading(); });
  EXPECT_EQ(resPage().shownType(), ResType::image);
  EXPECT_EQ(resPage().files(), std::vector<std::string>{blue});
  EXPECT_NE(dynamic_cast<tessel::view::ImageCard*>(resPage().cardOf(blue)), nullptr);
}

TEST_F(ResPageTest, DeletingFromTheImagePageOrTheAudioCardRemovesFileAndCard) {
  const std::string blue = picture("blue.png");
  const std::string orange = picture("orange.png", 0xe66100ff);
  const std::string voice = sound("voice.ogg");
  openSettings(SettingsTab::res);
  showRes(ResType::image);

  deleteFromImagePage(blue);
  waitUntil([this] { return resPage().files().size() == 1; });
  EXPECT_FALSE(fs::exists(blue));
  EXPECT_EQ(resPage().cardOf(blue), nullptr);
  EXPECT_EQ(resPage().files(), std::vector<std::string>{orange});

  showRes(ResType::audio);
  auto* card = dynamic_cast<AudioResCard*>(resPage().cardOf(voice));
  ASSERT_NE(card, nullptr);
  waitUntil([card] { return card->playButton().get_sensitive(); });
  card->playButton().clicked();
  // Playback is reported at once after the click, so the delete below runs on a playing file.
  EXPECT_TRUE(card->playing());
  card->deleteButton().clicked();
  Gtk::MessageDialog& question = tessel::testing::openDialog();
  tessel::testing::waitUntilDrawn(question);
  tessel::testing::saveScreenshot(question, "settings_res_delete_audio");
  tessel::testing::buttonLabelled(question, lib().ok()).clicked();
  waitUntil([this] { return resPage().files().empty(); });
  EXPECT_FALSE(fs::exists(voice));
  // The last call the fake player recorded must be a pause, and the audio cards no longer hold a
  // status for the file.
  EXPECT_EQ(player_->calls.back(), "pause") << "a deleted file stops playing";
  EXPECT_FALSE(home::audioCards().statusOf(voice));
  EXPECT_TRUE(resPage().showsEmpty(ResType::audio));
}

// A chat keeps naming a file deleted here: it shows a card saying the file is gone.
TEST_F(ResPageTest, AChatShowingADeletedFileShowsItIsMissing) {
  const std::string photo = picture("photo.png");
  const std::string voice = sound("voice.ogg");
  auto chat = home::newChat();
  // One user message refers to both files, so the chat shows an image card and an audio piece for
  // them.
  chat->items.edit().push_back(
      chat::ChatHistoryItem::gen({chat::ChatContent("", photo, chat::ChatContentType::image),
                                  chat::ChatContent("clip", voice, chat::ChatContentType::audio)},
                                 chat::ChatRole::user));
  home::switchChat(chat->id);
  TranscriptView& transcript = HomePage::shown()->chatPage().transcript();
  // Waits until the transcript's image has finished loading before the file is deleted.
  testing::waitForPage(transcript, "document.querySelector('img.image-card')?.complete === true");

  openSettings(SettingsTab::res);
  showRes(ResType::image);
  deleteFromImagePage(photo);
  waitUntil([this] { return resPage().files().empty(); });
  // The audio file is removed directly on disk, not through the page.
  fs::remove(voice);
  settings().bar().backButton().clicked();

  const std::string missing = "[...document.querySelectorAll('.missing-file')]";
  // Back on the chat, the image card must be gone and at least one missing-file card shown, the
  // first naming the photo's path.
  testing::waitForPage(transcript, "document.querySelector('img.image-card') === null && " +
                                       missing + ".length >= 1");
  EXPECT_EQ(testing::pageValue(transcript, missing + "[0].textContent"),
            l10n::l10n.fileNotFound(photo));
  // The audio piece is drawn anew with the chat.
  home::home().chatRN.notify();
  testing::waitForPage(transcript, missing + ".length === 2");
  tessel::testing::runFor(std::chrono::milliseconds(300));
  tessel::testing::saveScreenshot(window_, "chat_missing_files");
}

// Both tabs in both themes, wide and narrow.
TEST_F(ResPageTest, BothTabsInBothThemesWideAndNarrow) {
  // Seven pictures, each a different colour, fill the grid for the screenshots.
  const guint32 colours[] = {0x3584e4ff, 0xe66100ff, 0x2ec27eff, 0x9141acff,
                             0xf6d32dff, 0xc01c28ff, 0x865e3cff};
  for (size_t i = 0; i < std::size(colours); ++i) {
    picture("picture-" + std::to_string(i) + ".png", colours[i]);
  }
  sound("Morning call.ogg");
  sound("voice note 2.ogg");
  openSettings(SettingsTab::res);
  // Theme mode 1 is named light and 2 dark in the screenshot names; widths above 600 are named
  // wide.
  for (const int64_t theme : {1, 2}) {
    tessel::runUntil(store::Stores::setting().themeMode().put(theme));
    tessel::RNodes::app().notify();
    for (const int width : {960, 400}) {
      resize(width, 720);
      for (const ResType type : {ResType::image, ResType::audio}) {
        showRes(type);
        tessel::testing::saveScreenshot(
            window_, std::string("settings_res_") + (type == ResType::image ? "image" : "audio") +
                         (theme == 1 ? "_light" : "_dark") + (width > 600 ? "_wide" : "_narrow"));
      }
    }
  }
  // The theme is put back to mode 1 and the app notified, so later tests start in that theme.
  tessel::runUntil(store::Stores::setting().themeMode().put(1));
  tessel::RNodes::app().notify();
}

}  // namespace
}  // namespace quorix::view
