#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tessel/async/task.h"

namespace tessel::platform {

enum class AudioPlayerState { playing, paused, completed, stopped };

// The one player the app plays sound files with. Events arrive on the main loop.
class AudioPlayer {
 public:
  static constexpr const char* name = "audio player";
  // The position in milliseconds, reported regularly while playing.
  using PositionListener = std::function<void(int64_t)>;
  // `stopped` means the file could not be played to its end.
  using StateListener = std::function<void(AudioPlayerState)>;

  virtual ~AudioPlayer() = default;
  // Plays the file at `absolutePath` from its start, in place of whatever was loaded.
  virtual void play(std::string absolutePath) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void seek(int64_t positionMs) = 0;
  // The length of a file in milliseconds, read apart from playback; none when unreadable.
  virtual Task<std::optional<int64_t>> duration(std::string absolutePath) = 0;
  // Each replaces the listener given before.
  virtual void onPosition(PositionListener listener) = 0;
  virtual void onState(StateListener listener) = 0;
};

}  // namespace tessel::platform
