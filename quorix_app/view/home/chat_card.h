#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"

namespace quorix::view {

// The chat's name, or the untitled text.
std::string chatTitle(const chat::ChatHistory& chat);
// The number of messages and, when there are any, `when` of the last one's time.
std::string chatSubtitle(const chat::ChatHistory& chat,
                         const std::function<std::string(int64_t lastMicros)>& when);

// A chat's title and a grey line under it on a flat rounded card, tapped as a whole
// through openButton(); icon actions can follow at its end.
class ChatCard : public Gtk::Box {
 public:
  ChatCard();

  void setTexts(const std::string& title, const std::string& subtitle);
  // Marks the card of the chat on screen.
  void setCurrent(bool current);
  // An icon button at the end, after those added before; `name` is what screen readers say.
  void addAction(Gtk::Button& action, const char* iconName, const std::string& name);

  Gtk::Button& openButton() { return open_; }
  std::string title() const { return title_.get_text(); }
  std::string subtitle() const { return subtitle_.get_text(); }

 private:
  Gtk::Button open_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
};

// `button` showing the named icon at `pixels` size, named `name` for its tooltip and for
// screen readers.
Gtk::Button& iconButton(Gtk::Button& button, const char* iconName, int pixels,
                        const std::string& name);

}  // namespace quorix::view
