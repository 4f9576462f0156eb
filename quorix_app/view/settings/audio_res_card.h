#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <string>

#include "quorix_app/core/home/audio_cards.h"
#include "tessel/async/task.h"

namespace quorix::view {

// One kept audio file as a card: its name, how far it has played, play or stop, and delete
// after a question. The player and the statuses are the ones the chat's cards share.
class AudioResCard : public Gtk::Box {
 public:
  // `onDeleted` runs once the file is gone.
  AudioResCard(std::string path, std::function<void()> onDeleted);
  ~AudioResCard() override;

  const std::string& path() const { return path_; }
  Gtk::Button& playButton() { return play_; }
  Gtk::Button& deleteButton() { return delete_; }
  std::string progressText() const { return progress_.get_text(); }
  bool playing() const;

 private:
  static tessel::Task<void> show(AudioResCard* self, std::weak_ptr<bool> alive);
  static tessel::Task<void> askToDelete(AudioResCard* self, std::weak_ptr<bool> alive);
  void follow(home::AudioStatusNode& status);
  void unfollow();
  void redraw();

  std::string path_;
  std::string name_;
  std::function<void()> onDeleted_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_;
  Gtk::Label progress_;
  Gtk::Box buttons_;
  Gtk::Button play_;
  Gtk::Button delete_;
  home::AudioStatusNode* status_ = nullptr;
  tessel::RNode::Listener onStatus_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorix::view
