/*
 * Shows a loaded picture on black, with share and delete actions in its bar. A button release on
 * the picture pops the page. Share and delete run as spawned static tasks that receive the
 * navigator, the parent window and the page as arguments instead of the page object itself.
 */
#include "tessel/view/image_page.h"

#include <gtkmm/window.h>

#include "tessel/async/spawn.h"
#include "tessel/backend/img_data.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/open_externally.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace tessel::view {

ImagePage::ImagePage(Navigator& navigator, const ImagePageArgs& args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(navigator),
      source_(args.source),
      bar_("", [&navigator] { navigator.pop(); }),
      picture_(Picture::Fit::contain) {
  styleAs(*this, "black-page");
  const auto& lib = l10n::LibL10n::current();
  bar_.addAction(delete_, "user-trash-symbolic", lib.delete_());
  bar_.addAction(share_, "emblem-shared-symbolic", lib.share());
  share_.signal_clicked().connect(
      [this] { spawn(share(window(), ObjectRef<GtkWidget>::ref(GTK_WIDGET(gobj())), source_)); });
  delete_.signal_clicked().connect([this] { spawn(askToDelete(&navigator_, window())); });
  picture_.setPixbuf(args.image);
  area_.add(picture_);
  // Any button release on the picture closes the page and consumes the event.
  area_.signal_button_release_event().connect([this](GdkEventButton*) {
    navigator_.pop();
    return true;
  });
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

Gtk::Window* ImagePage::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

// The desktop has no share sheet: the picture's file opens in its default application.
Task<void> ImagePage::share(Gtk::Window* parent, ObjectRef<GtkWidget> page, std::string source) {
  const Loaded<std::string> file = co_await showLoadingDialog(parent, backend::getImgData(source));
  // When the loading dialog yields no result, nothing is opened.
  if (!file.result) co_return;
  co_await openOrTell(std::move(page), *file.result, OpenTarget::file);
}

Task<void> ImagePage::askToDelete(Navigator* navigator, Gtk::Window* parent) {
  const auto& lib = l10n::LibL10n::current();
  const auto chosen = co_await showRoundDialog(parent, lib.delete_(),
                                               lib.delFmt("???", lib.image()), Btnx::okReds());
  // Only the OK choice pops the page, returning deleted = true to the page that pushed it, such as
  // through ImageCard's onRet.
  if (chosen == okValue) navigator->pop(ImagePageRet{.deleted = true});
}

}  // namespace tessel::view
