#pragma once

#include <gtkmm/label.h>

#include <string_view>

namespace tessel::view {

// Markdown in a selectable, wrapping label, links in the theme's accent. A clicked link
// with an address is handed to the platform's URL opener, never opened by GTK itself.
class SimpleMarkdown : public Gtk::Label {
 public:
  explicit SimpleMarkdown(std::string_view markdown = {});

  void setMarkdown(std::string_view markdown);
};

}  // namespace tessel::view
