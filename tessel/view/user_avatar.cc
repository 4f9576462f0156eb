/*
 * UserAvatar stacks a person icon and a rounded Picture. setAddress picks the given address or the
 * anonymous one, ignores a repeat, shows the icon, and starts load() with a fresh Cancellable.
 * load fetches and decodes the bytes, and shows the picture only if the avatar still exists and
 * still wants that source. Cancellation is silent and other errors are logged, so the icon stays.
 */
#include "tessel/view/user_avatar.h"

#include "build_settings.h"
#include "tessel/async/spawn.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/utils/image_loader.h"
#include "tessel/utils/image_util.h"

namespace tessel::view {
namespace {
constexpr double cornerRadius = 7;
}  // namespace

UserAvatar::UserAvatar(int size) : picture_(Picture::Fit::cover, cornerRadius) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  placeholder_.set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_INVALID);
  // The icon fills three quarters of the box: a size of 96 gives 72 pixels.
  placeholder_.set_pixel_size(size * 3 / 4);
  add(placeholder_, "placeholder");
  add(picture_, "picture");
  show_all();
  set_visible_child(placeholder_);
}

std::string UserAvatar::anonymousAddress() {
  return std::string(build_settings::cdnUrl) + "/img/anon_avatar.jpg";
}

void UserAvatar::setAddress(const std::optional<std::string>& address) {
  std::string source = address.value_or(anonymousAddress());
  // Compared after the anonymous fallback, so none twice in a row starts nothing. A source whose
  // load failed stays recorded, so asking for it again keeps the icon.
  if (source == source_) return;
  source_ = source;
  // The icon, not the earlier picture, shows while the new one loads.
  set_visible_child(placeholder_);
  // A new picture cancels the one still loading.
  loading_ = std::make_unique<Cancellable>();
  spawn(load(this, alive_, std::move(source)));
}

Task<void> UserAvatar::load(UserAvatar* self, std::weak_ptr<bool> alive, std::string source) {
  try {
    std::string bytes = co_await ImageLoader::load(source, {}, self->loading_->get());
    ObjectRef<GdkPixbuf> decoded = co_await ImageUtil::decode(std::move(bytes));
    // Drops a picture from an earlier address that finished after a later setAddress.
    if (alive.expired() || self->source_ != source) co_return;
    self->picture_.setPixbuf(Glib::wrap(decoded.get(), true));
    self->set_visible_child(self->picture_);
  } catch (const CancelledError&) {
  } catch (const Error& error) {
    // The icon stands in; a picture is not worth a dialog.
    Loggers::app().warning("Avatar: " + std::string(error.what()));
  }
}

}  // namespace tessel::view
