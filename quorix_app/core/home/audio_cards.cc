/*
 * Keeps one process-wide AudioCards, which holds a VNode status per audio id and the id of the
 * file loaded in the shared player, and drives that player from card taps, slider moves and
 * deletes. showAudioCard creates a status on a card's first display and fills in the file's length
 * from the player. onTapAudioCtrl pauses, resumes, or loads a new file after pausing any other
 * card. listenAudioPlayer must run for position and end events to reach the status named by
 * playingId. Without a player, taps do nothing and totals stay 0.
 */
#include "quorix_app/core/home/audio_cards.h"

#include <filesystem>

#include "tessel/async/worker.h"
#include "tessel/platform/audio_player.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/file_bytes.h"

namespace quorix::home {
namespace {

using tessel::platform::AudioPlayer;
using tessel::platform::AudioPlayerState;
using tessel::platform::Ports;

// The shared player, or none on a desktop without one: the cards then stay silent.
AudioPlayer* audioPlayer() {
  // has is checked first, so get is only called when a player is registered.
  return Ports::has<AudioPlayer>() ? &Ports::get<AudioPlayer>() : nullptr;
}

// Leaving played as nullopt keeps it; only the playing flag changes, and the node receives a new
// value.
void setPlaying(AudioStatusNode& status, bool playing) {
  status.setValue(status.value().copyWith(std::nullopt, playing));
}

// Only the card in playingId follows the player. When no file is loaded, or a delete erased its
// status, the event is dropped.
void onPlayerPosition(int64_t positionMs) {
  const AudioCards& cards = audioCards();
  AudioStatusNode* status = cards.playingId ? cards.statusOf(*cards.playingId) : nullptr;
  if (status) status->setValue(status->value().copyWith(positionMs));
}

// A file that played to its end, or could not play on, starts from the beginning next time.
void onPlayerState(AudioPlayerState state) {
  // Other states, such as a pause, keep playingId so that the next tap resumes the file.
  if (state != AudioPlayerState::completed && state != AudioPlayerState::stopped) return;
  AudioCards& cards = audioCards();
  // Clearing playingId here makes the card's next tap take the branch that loads the file again
  // with play.
  const std::optional<std::string> ended = std::exchange(cards.playingId, std::nullopt);
  AudioStatusNode* status = ended ? cards.statusOf(*ended) : nullptr;
  if (status) status->setValue(status->value().copyWith(0, false));
}

// Pads to at least two digits: 5 gives "05", but 125 stays "125".
std::string twoDigits(int64_t number) { return (number < 10 ? "0" : "") + std::to_string(number); }

std::string minutesAndSeconds(int64_t ms) {
  // Integer division drops the milliseconds: 125900 ms is 125 s, shown as "02:05".
  const int64_t seconds = ms / 1000;
  return twoDigits(seconds / 60) + ":" + twoDigits(seconds % 60);
}

}  // namespace

AudioPlayStatus AudioPlayStatus::copyWith(std::optional<int64_t> newPlayed,
                                          std::optional<bool> newPlaying,
                                          std::optional<int64_t> newTotal) const {
  // Each argument left as nullopt keeps the current field; the id is always kept.
  return {id, newPlayed.value_or(played), newTotal.value_or(total), newPlaying.value_or(playing)};
}

double AudioPlayStatus::progress() const {
  // An unknown length (total 0) gives 0 rather than a division by zero; 30000 of 120000 gives
  // 0.25.
  return total > 0 ? static_cast<double>(played) / static_cast<double>(total) : 0;
}

std::string AudioPlayStatus::progressText() const {
  return minutesAndSeconds(played) + " / " + minutesAndSeconds(total);
}

std::string AudioPlayStatus::toString() const {
  return "AudioPlayStatus{id: " + id + ", played: " + std::to_string(played) +
         ", total: " + std::to_string(total) + ", playing: " + (playing ? "true" : "false") + "}";
}

// The pointer stays valid until deleteAudioCard erases the id from the map.
AudioStatusNode* AudioCards::statusOf(const std::string& id) const {
  const auto found = audioPlayerMap.find(id);
  return found == audioPlayerMap.end() ? nullptr : found->second.get();
}

AudioCards& audioCards() {
  static AudioCards instance;
  return instance;
}

tessel::Task<AudioStatusNode*> showAudioCard(std::string id, std::string path) {
  std::error_code error;
  // With the error_code overload, an unreadable path counts as missing instead of throwing.
  if (!std::filesystem::exists(path, error)) co_return nullptr;
  AudioCards& cards = audioCards();
  // A second display returns the existing status, so played is not reset and the length is not
  // asked for again.
  if (AudioStatusNode* known = cards.statusOf(id)) co_return known;
  // The status is inserted before the await, so a tap or another display during the duration query
  // already finds it.
  cards.audioPlayerMap[id] = std::make_unique<AudioStatusNode>(AudioPlayStatus{id});
  AudioPlayer* player = audioPlayer();
  const std::optional<int64_t> total =
      player ? co_await player->duration(std::filesystem::absolute(path)) : std::nullopt;
  // The card may have deleted the file meanwhile.
  AudioStatusNode* status = cards.statusOf(id);
  // total stays 0 when there is no player or the length could not be read.
  if (status && total)
    status->setValue(status->value().copyWith(std::nullopt, std::nullopt, *total));
  co_return status;
}

void onTapAudioCtrl(const std::string& path, AudioStatusNode& status) {
  AudioPlayer* player = audioPlayer();
  if (!player) return;
  AudioCards& cards = audioCards();
  const std::string& id = status.value().id;
  if (status.value().playing) {
    // The file stays loaded, so the next tap resumes where it stopped.
    player->pause();
    setPlaying(status, false);
  } else if (cards.playingId == id) {
    player->resume();
    setPlaying(status, true);
  } else {
    // Another card holds the player: it is paused and marked stopped before this file replaces it.
    if (AudioStatusNode* other = cards.playingId ? cards.statusOf(*cards.playingId) : nullptr) {
      player->pause();
      cards.playingId.reset();
      setPlaying(*other, false);
    }
    // playingId is set before play, so position events from the new file reach this status.
    cards.playingId = id;
    setPlaying(status, true);
    player->play(std::filesystem::absolute(path));
  }
}

void onSeekAudio(AudioStatusNode& status, double position) {
  const AudioPlayStatus& now = status.value();
  // A position of 0.5 on a total of 120000 gives 60000 ms, truncated by the cast; an unknown total
  // gives 0.
  const auto played = static_cast<int64_t>(static_cast<double>(now.total) * position);
  // The player holds at most one file; another card's slider only moves its own mark.
  AudioPlayer* player = audioPlayer();
  if (player && audioCards().playingId == now.id) player->seek(played);
  status.setValue(now.copyWith(played));
}

tessel::Task<void> deleteAudioCard(std::string id, std::string path) {
  AudioCards& cards = audioCards();
  // A deleted file must not go on playing, nor be resumed by the next tap.
  if (cards.playingId == id) {
    if (AudioPlayer* player = audioPlayer()) player->pause();
    cards.playingId.reset();
  }
  // Pointers that statusOf returned for this id become invalid here; later player events find no
  // status.
  cards.audioPlayerMap.erase(id);
  // The file is removed on a worker, so disk work does not run on the caller's thread.
  co_await tessel::onWorker([path = std::move(path)] { tessel::removeFile(path); });
}

void listenAudioPlayer() {
  AudioPlayer* player = audioPlayer();
  if (!player) return;
  // Plain function pointers are used; each handler looks up audioCards() when it runs.
  player->onPosition(&onPlayerPosition);
  player->onState(&onPlayerState);
}

}  // namespace quorix::home
