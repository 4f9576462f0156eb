/*
 * Tests for the GTK AudioPlayer obtained through Ports, played against WAV files of silence
 * written by writeWav. The fixture registers the player before each test and removes it
 * afterwards. duration is awaited through runUntil. play reports through the onPosition and
 * onState callbacks, whose values the tests collect and poll with waitUntil.
 */
#include "tessel/platform/audio_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"

namespace tessel::platform {
namespace {

// A mono 8 kHz 16-bit PCM file of silence.
void writeWav(const std::string& path, int milliseconds) {
  // 8000 samples per second × 2 bytes × milliseconds / 1000; for 1500 ms this is 24000 bytes.
  // Multiplying first keeps whole milliseconds exact, and 8000 × 2 × 1500 still fits in 32 bits.
  const uint32_t dataSize = 8000 * 2 * static_cast<uint32_t>(milliseconds) / 1000;
  std::ofstream out(path, std::ios::binary);
  // put writes the low bytes of value in little-endian order, as RIFF headers require.
  const auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  out << "RIFF";
  // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
  // data header (8), which is 36 plus the samples.
  put(36 + dataSize, 4);
  out << "WAVEfmt ";
  put(16, 4);
  put(1, 2);         // PCM
  put(1, 2);         // mono
  put(8000, 4);      // sample rate
  // The byte rate is the sample rate times the block align of 2 bytes.
  put(8000 * 2, 4);  // byte rate
  put(2, 2);         // block align
  put(16, 2);        // bits per sample
  out << "data";
  put(dataSize, 4);
  out << std::string(dataSize, '\0');
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk::registerAudioPlayer({nullptr});
    ASSERT_TRUE(Ports::has<AudioPlayer>());
  }
  void TearDown() override { Ports::remove<AudioPlayer>(); }

  AudioPlayer& player() { return Ports::get<AudioPlayer>(); }

  testing::TempDir dir_;
};

TEST_F(AudioPlayerTest, ReadsTheLengthOfAFileOrNoneWhenItIsNoSound) {
  const std::string sound = dir_ / "sound.wav";
  writeWav(sound, 1500);
  const std::string text = dir_ / "notes.wav";
  std::ofstream(text) << "not a sound";

  const std::optional<int64_t> length = runUntil(player().duration(sound));
  ASSERT_TRUE(length);
  // Durations are in milliseconds; the 1500 ms file must measure within 20 ms of that.
  EXPECT_NEAR(static_cast<double>(*length), 1500, 20);
  // Both a file that is not a sound and a missing file give nullopt rather than throwing.
  EXPECT_EQ(runUntil(player().duration(text)), std::nullopt);
  EXPECT_EQ(runUntil(player().duration(dir_ / "missing.wav")), std::nullopt);
}

TEST_F(AudioPlayerTest, PlaysAFileToItsEndReportingPositions) {
  const std::string sound = dir_ / "sound.wav";
  writeWav(sound, 700);
  std::vector<int64_t> positions;
  std::vector<AudioPlayerState> states;
  player().onPosition([&](int64_t position) { positions.push_back(position); });
  player().onState([&](AudioPlayerState state) { states.push_back(state); });

  player().play(sound);
  testing::waitUntil([&] { return states.size() >= 2; });
  // Exactly two states are expected: playing, then completed.
  EXPECT_EQ(states, (std::vector{AudioPlayerState::playing, AudioPlayerState::completed}));
  ASSERT_FALSE(positions.empty());
  // Positions are in milliseconds, so none may pass the 700 ms length.
  EXPECT_LE(positions.back(), 700);
}

TEST_F(AudioPlayerTest, AFileThatIsNoSoundStopsPlayback) {
  const std::string text = dir_ / "notes.wav";
  std::ofstream(text) << "not a sound";
  std::vector<AudioPlayerState> states;
  player().onState([&](AudioPlayerState state) { states.push_back(state); });

  player().play(text);
  testing::waitUntil([&] { return states.size() >= 2; });
  // Only the final state is checked: an unreadable file must end in stopped.
  EXPECT_EQ(states.back(), AudioPlayerState::stopped);
}

}  // namespace
}  // namespace tessel::platform
