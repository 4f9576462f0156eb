#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/node/v_node.h"

namespace quorix::home {

// How far one audio file has played. Replaced, never changed in place.
struct AudioPlayStatus {
  std::string id;
  int64_t played = 0;
  int64_t total = 0;
  bool playing = false;

  AudioPlayStatus copyWith(std::optional<int64_t> played = std::nullopt,
                           std::optional<bool> playing = std::nullopt,
                           std::optional<int64_t> total = std::nullopt) const;
  // How far the card's slider stands, 0 to 1.
  double progress() const;
  // "mm:ss / mm:ss", played and total; minutes go past 60.
  std::string progressText() const;
  std::string toString() const;
  friend bool operator==(const AudioPlayStatus&, const AudioPlayStatus&) = default;
};

using AudioStatusNode = tessel::VNode<AudioPlayStatus>;

// The audio cards' shared state; lives for the whole process, with the one shared player.
struct AudioCards {
  // A status per audio id, from the card's first display until it deletes its file.
  std::map<std::string, std::unique_ptr<AudioStatusNode>> audioPlayerMap;
  // The file loaded in the player: playing, or paused to be resumed.
  std::optional<std::string> playingId;

  AudioStatusNode* statusOf(const std::string& id) const;
};

AudioCards& audioCards();

// A card's first display: the status of `id`, created when absent, when the file at `path`
// exists; a new status learns the file's length (0 when it cannot be read). Null when the
// file does not exist.
tessel::Task<AudioStatusNode*> showAudioCard(std::string id, std::string path);

// The card's play or stop button.
void onTapAudioCtrl(const std::string& path, AudioStatusNode& status);
// The card's slider moved to `position` (0 to 1) of the file.
void onSeekAudio(AudioStatusNode& status, double position);

// The full card's delete: forgets the status of `id`, stopping the player when it holds
// that file, then deletes the file at `path`.
tessel::Task<void> deleteAudioCard(std::string id, std::string path);

// Follows the shared player's position and end; called once.
void listenAudioPlayer();

}  // namespace quorix::home
