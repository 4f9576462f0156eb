#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>

#include <string>

#include "tessel/utils/object_ref.h"
#include "tessel/view/navigator.h"
#include "tessel/view/page_bar.h"
#include "tessel/view/picture.h"

namespace tessel::view {

struct ImagePageArgs {
  // Names the card the page was opened from.
  std::string tag;
  // The loaded picture.
  Glib::RefPtr<Gdk::Pixbuf> image;
  // Where the picture came from, for sharing: an address, an asset or a path.
  std::string source;
};

struct ImagePageRet {
  bool deleted = false;
};

inline constexpr AppRouteArg<ImagePageArgs, ImagePageRet> imageRoute{"/image"};

// A picture alone on black, scaled to fit; a click closes the page. Its bar shares the
// picture's file or asks to delete it, which closes the page with the deletion.
class ImagePage : public Gtk::Box {
 public:
  ImagePage(Navigator& navigator, const ImagePageArgs& args);

  PageBar& bar() { return bar_; }
  Gtk::Button& shareButton() { return share_; }
  Gtk::Button& deleteButton() { return delete_; }
  Picture& picture() { return picture_; }
  // Where a click closes the page.
  Gtk::EventBox& imageArea() { return area_; }

 private:
  static Task<void> share(Gtk::Window* parent, ObjectRef<GtkWidget> page, std::string source);
  static Task<void> askToDelete(Navigator* navigator, Gtk::Window* parent);
  Gtk::Window* window();

  Navigator& navigator_;
  std::string source_;
  Gtk::Button share_;
  Gtk::Button delete_;
  PageBar bar_;
  Gtk::EventBox area_;
  Picture picture_;
};

}  // namespace tessel::view
