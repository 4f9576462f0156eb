/*
 * Tests the audio cards that show and control playback of recorded files through a shared player
 * port. The player is a fake that records each call as text and exposes the position and state
 * listeners it was handed. Cards live in a global audioCards() state, so the fixture clears that
 * state after every test. Each card is made through showAudioCard on a real file in a temporary
 * directory. Taps, seeks and deletes are then checked against both the player's call list and each
 * card's status.
 */
#include "quorix_app/core/home/audio_cards.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tests/support/fake_ports.h"
#include "tests/support/temp_dir.h"

namespace quorix::home {
namespace {

using tessel::platform::AudioPlayer;
using tessel::platform::AudioPlayerState;
using tessel::platform::Ports;
using ::testing::ElementsAre;

class AudioCardsTest : public ::testing::Test {
 protected:
  // The port is provided before listenAudioPlayer runs, so the position and state listeners that
  // tests invoke through player_ are set on this fake.
  void SetUp() override {
    Ports::provide<AudioPlayer>(player_);
    listenAudioPlayer();
  }
  // The card map and playing id outlive a test, so clearing them keeps one test's cards from
  // leaking into the next.
  void TearDown() override {
    Ports::remove<AudioPlayer>();
    audioCards().audioPlayerMap.clear();
    audioCards().playingId.reset();
  }

  // A card shown for a file that exists.
  AudioStatusNode& card(const std::string& id) {
    // The file is given content so that it exists on disk, since showAudioCard returns null for a
    // missing path, as the first test checks.
    const std::string path = dir_ / (id + ".ogg");
    std::ofstream(path) << "sound";
    paths_[id] = path;
    AudioStatusNode* status = tessel::runUntil(showAudioCard(id, path));
    EXPECT_NE(status, nullptr);
    return *status;
  }
  // The path is looked up by the card's id, so only cards made through card() can be tapped.
  void tap(AudioStatusNode& status) { onTapAudioCtrl(paths_[status.value().id], status); }

  std::shared_ptr<tessel::testing::FakeAudioPlayer> player_ =
      std::make_shared<tessel::testing::FakeAudioPlayer>();
  tessel::testing::TempDir dir_;
  std::map<std::string, std::string> paths_;
};

TEST(AudioPlayStatus, TextFormAndCopies) {
  const AudioPlayStatus status{"a1", 1500, 60000, true};
  EXPECT_EQ(status.toString(),
            "AudioPlayStatus{id: a1, played: 1500, total: 60000, playing: true}");
  EXPECT_EQ(status.copyWith(std::nullopt, false), (AudioPlayStatus{"a1", 1500, 60000, false}));
  EXPECT_EQ((status.copyWith(0, std::nullopt, 9)), (AudioPlayStatus{"a1", 0, 9, true}));
  // 1500 of 60000 ms gives 0.025, while a total of zero gives progress 0 instead of a division by
  // zero.
  EXPECT_DOUBLE_EQ(status.progress(), 0.025);
  EXPECT_DOUBLE_EQ((AudioPlayStatus{"a1", 10, 0, false}.progress()), 0);
}

TEST(AudioPlayStatus, ProgressTextPadsAndLetsMinutesPassAnHour) {
  const struct {
    int64_t played, total;
    const char* text;
  } cases[] = {
      {0, 0, "00:00 / 00:00"},
      {1500, 65999, "00:01 / 01:05"},
      {599000, 3725000, "09:59 / 62:05"},
  };
  // 65999 ms shows as 01:05, so seconds are truncated, not rounded; 3725000 ms is 62 minutes 5
  // seconds and shows as 62:05, with no hour field.
  for (const auto& c : cases) {
    EXPECT_EQ((AudioPlayStatus{"a", c.played, c.total, false}.progressText()), c.text) << c.text;
  }
}

TEST_F(AudioCardsTest, FirstDisplayReadsTheLengthOnceAndMissingFilesHaveNoCard) {
  AudioStatusNode& shown = card("a");
  EXPECT_EQ(shown.value(), (AudioPlayStatus{"a", 0, 60000, false}));

  // Showing the same id again returns the same node and keeps the first length, so the changed
  // duration is not read.
  player_->durationMs = 5;
  EXPECT_EQ(tessel::runUntil(showAudioCard("a", paths_["a"])), &shown);
  EXPECT_EQ(shown.value().total, 60000);

  // When the player reports no length, the new card's total stays 0.
  player_->durationMs = std::nullopt;
  EXPECT_EQ(card("unreadable").value().total, 0);

  EXPECT_EQ(tessel::runUntil(showAudioCard("gone", dir_ / "gone.ogg")), nullptr);
  EXPECT_FALSE(audioCards().statusOf("gone"));
}

TEST_F(AudioCardsTest, StartingASecondCardPausesTheFirst) {
  AudioStatusNode& first = card("first");
  AudioStatusNode& second = card("second");
  tap(first);
  tap(second);

  // Starting another card pauses the current playback before playing the new file; the first card
  // is never resumed.
  EXPECT_THAT(player_->calls,
              ElementsAre("play " + paths_["first"], "pause", "play " + paths_["second"]));
  EXPECT_FALSE(first.value().playing);
  EXPECT_TRUE(second.value().playing);
  EXPECT_EQ(audioCards().playingId, "second");
}

TEST_F(AudioCardsTest, APausedCardResumesWhereItStopped) {
  AudioStatusNode& status = card("a");
  tap(status);
  // A position reported while playing is kept. The next tap pauses, and the one after resumes
  // instead of playing the file again.
  player_->positionListener(4200);
  tap(status);
  tap(status);

  EXPECT_THAT(player_->calls, ElementsAre("play " + paths_["a"], "pause", "resume"));
  EXPECT_EQ(status.value(), (AudioPlayStatus{"a", 4200, 60000, true}));
}

TEST_F(AudioCardsTest, PositionsMoveThePlayingCardAndTheEndResetsIt) {
  AudioStatusNode& status = card("a");
  tap(status);
  player_->positionListener(30000);
  EXPECT_DOUBLE_EQ(status.value().progress(), 0.5);

  // Both completed and stopped reset the card to the start and clear the playing id, so each
  // following tap plays the file anew rather than resuming.
  for (const AudioPlayerState end : {AudioPlayerState::completed, AudioPlayerState::stopped}) {
    player_->stateListener(end);
    EXPECT_EQ(status.value(), (AudioPlayStatus{"a", 0, 60000, false}));
    EXPECT_FALSE(audioCards().playingId);
    tap(status);
  }
  EXPECT_THAT(player_->calls,
              ElementsAre("play " + paths_["a"], "play " + paths_["a"], "play " + paths_["a"]));
}

TEST_F(AudioCardsTest, SeekingMovesThePlayerOnlyForTheLoadedFile) {
  AudioStatusNode& loaded = card("loaded");
  AudioStatusNode& other = card("other");
  tap(loaded);
  // 0.25 of the 60000 ms total is 15000, sent to the player because this file is loaded. The other
  // card only moves its own status, to 30000, with no player call.
  onSeekAudio(loaded, 0.25);
  onSeekAudio(other, 0.5);

  EXPECT_THAT(player_->calls, ElementsAre("play " + paths_["loaded"], "seek 15000"));
  EXPECT_EQ(loaded.value().played, 15000);
  EXPECT_EQ(other.value().played, 30000);
}

TEST_F(AudioCardsTest, DeletingTheCardStopsItsFileAndForgetsIt) {
  AudioStatusNode& playing = card("playing");
  card("other");
  tap(playing);
  // Deleting the playing card pauses the player and drops both the card and its file. Deleting a
  // card that is not playing removes its file without any player call.
  tessel::runUntil(deleteAudioCard("playing", paths_["playing"]));
  EXPECT_THAT(player_->calls, ElementsAre("play " + paths_["playing"], "pause"));
  EXPECT_FALSE(audioCards().playingId);
  EXPECT_FALSE(audioCards().statusOf("playing"));
  EXPECT_FALSE(std::filesystem::exists(paths_["playing"]));

  tessel::runUntil(deleteAudioCard("other", paths_["other"]));
  EXPECT_THAT(player_->calls, ElementsAre("play " + paths_["playing"], "pause"));
  EXPECT_FALSE(std::filesystem::exists(paths_["other"]));
}

TEST_F(AudioCardsTest, WithoutAPlayerTheCardsStaySilent) {
  AudioStatusNode& status = card("a");
  // With the port removed, a tap neither changes the status nor reaches the fake.
  Ports::remove<AudioPlayer>();
  tap(status);
  EXPECT_FALSE(status.value().playing);
  EXPECT_TRUE(player_->calls.empty());
}

}  // namespace
}  // namespace quorix::home
