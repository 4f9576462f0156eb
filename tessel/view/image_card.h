#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <string>

#include "tessel/async/cancellable.h"
#include "tessel/async/task.h"
#include "tessel/utils/image_loader.h"
#include "tessel/view/image_page.h"
#include "tessel/view/picture.h"

namespace tessel::view {

struct ImageCardArgs {
  // "http…", "assets…" or a local path.
  std::string source;
  // Names the card to the image page.
  std::string tag;
  // Whether a click opens the image page.
  bool showLarge = true;
  int size = 160;
  double cornerRadius = 13;
  // Runs with what the image page returned when it closes.
  std::function<void(ImagePageRet)> onRet;
};

// A picture cropped to fill a rounded card. While it loads, a spinner and how much has
// arrived; when it fails, a broken picture whose click shows the error.
class ImageCard : public Gtk::EventBox {
 public:
  explicit ImageCard(ImageCardArgs args);

  bool loaded() const { return stack_.get_visible_child_name() == "image"; }
  bool failed() const { return stack_.get_visible_child_name() == "error"; }
  std::string progressText() const { return progress_.get_text(); }
  const Glib::RefPtr<Gdk::Pixbuf>& pixbuf() const { return picture_.pixbuf(); }

  // What a click does: the error dialog after a failure, else the image page.
  void tap();

 protected:
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  static Task<void> load(ImageCard* self, std::weak_ptr<bool> alive, std::string source);
  static Task<void> openPage(Navigator* navigator, ImagePageArgs args,
                             std::function<void(ImagePageRet)> onRet);
  void showProgress(LoadProgress progress);

  ImageCardArgs args_;
  Gtk::Stack stack_;
  Gtk::Box loading_;
  Gtk::Spinner spinner_;
  Gtk::Label progress_;
  Picture picture_;
  Gtk::Box error_;
  Gtk::Image brokenIcon_;
  Gtk::Label errorLabel_;
  // What went wrong, in plain words; the trace went to the log.
  std::string failure_;
  Cancellable cancellable_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel::view
