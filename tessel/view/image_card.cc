/*
 * Shows a picture card that starts loading as soon as it is built and switches a stack between its
 * loading, image and error pages. The load task holds a raw pointer to the card along with a weak
 * copy of alive_. Because the card owns that shared flag, the weak copy expires when the card is
 * destroyed, and the task then stops touching the card. A primary click opens the image page
 * through the navigator, or shows the recorded failure in an error dialog.
 */
#include "tessel/view/image_card.h"

#include <gtkmm/window.h>

#include "tessel/async/spawn.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/utils/format.h"
#include "tessel/utils/image_util.h"
#include "tessel/view/error_view.h"
#include "tessel/view/view_style.h"

namespace tessel::view {

ImageCard::ImageCard(ImageCardArgs args)
    : args_(std::move(args)),
      loading_(Gtk::ORIENTATION_VERTICAL, 6),
      picture_(Picture::Fit::cover, args_.cornerRadius),
      error_(Gtk::ORIENTATION_VERTICAL, 6),
      errorLabel_(l10n::LibL10n::current().error() + " Log") {
  set_size_request(args_.size, args_.size);
  styleAs(stack_, "image-card");
  spinner_.start();
  styleAs(progress_, "grey-text");
  loading_.set_valign(Gtk::ALIGN_CENTER);
  loading_.pack_start(spinner_, Gtk::PACK_SHRINK);
  loading_.pack_start(progress_, Gtk::PACK_SHRINK);
  brokenIcon_.set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_DIALOG);
  styleAs(errorLabel_, "grey-text");
  error_.set_valign(Gtk::ALIGN_CENTER);
  error_.pack_start(brokenIcon_, Gtk::PACK_SHRINK);
  error_.pack_start(errorLabel_, Gtk::PACK_SHRINK);
  stack_.add(loading_, "loading");
  stack_.add(picture_, "image");
  stack_.add(error_, "error");
  add(stack_);
  show_all();
  // Gtk::Stack switches only to a visible child, so this call comes after show_all.
  stack_.set_visible_child(loading_);
  spawn(load(this, alive_, args_.source));
}

Task<void> ImageCard::load(ImageCard* self, std::weak_ptr<bool> alive, std::string source) {
  auto onProgress = [self, alive](LoadProgress progress) {
    // Progress reports that arrive after the card is gone are dropped.
    if (!alive.expired()) self->showProgress(progress);
  };
  try {
    std::string bytes =
        co_await ImageLoader::load(source, std::move(onProgress), self->cancellable_.get());
    ObjectRef<GdkPixbuf> decoded = co_await ImageUtil::decode(std::move(bytes));
    // The card may be destroyed while the bytes are fetched and decoded; if so, nothing of it is
    // touched.
    if (alive.expired()) co_return;
    // Glib::wrap with take_copy set to true adds a reference of its own, so decoded keeps its
    // reference.
    self->picture_.setPixbuf(Glib::wrap(decoded.get(), true));
    self->stack_.set_visible_child(self->picture_);
    co_return;
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    if (alive.expired()) co_return;
    Loggers::app().warning("Image card", std::current_exception());
    self->failure_ = errorMessageOf(std::current_exception());
  }
  self->stack_.set_visible_child(self->error_);
}

void ImageCard::showProgress(LoadProgress progress) {
  // Without a known total, the progress text stays as it was.
  if (!progress.total) return;
  progress_.set_text(bytes2Str(static_cast<double>(progress.received)) + " / " +
                     bytes2Str(static_cast<double>(*progress.total)));
}

bool ImageCard::on_button_release_event(GdkEventButton* event) {
  // Other buttons return false so that the event goes on to other handlers.
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  tap();
  return true;
}

void ImageCard::tap() {
  if (failed()) {
    spawn(showErrDialog(dynamic_cast<Gtk::Window*>(get_toplevel()), failure_));
    return;
  }
  // Before the picture has loaded, or when showLarge is off, a click does nothing.
  if (!loaded() || !args_.showLarge) return;
  Navigator* navigator = Navigator::of(*this);
  if (!navigator) return;
  spawn(openPage(navigator, {args_.tag, pixbuf(), args_.source}, args_.onRet));
}

Task<void> ImageCard::openPage(Navigator* navigator, ImagePageArgs args,
                               std::function<void(ImagePageRet)> onRet) {
  const std::optional<ImagePageRet> ret = co_await go(navigator, imageRoute, std::move(args));
  // onRet runs only when the page closed with a value, such as the one a deletion returns.
  if (ret && onRet) onRet(*ret);
}

}  // namespace tessel::view
