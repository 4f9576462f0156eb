/*
 * Shows one audio file as a card. The constructor lays out the widgets and spawns `show`, which
 * awaits the shared status node from `showAudioCard`. `follow` then listens to that node to redraw
 * the progress and play icon, and enables play. Both coroutines take a raw `self` and a weak
 * pointer to `alive_`, which dies with the card, and check it after each await before touching
 * `self`. The destructor calls `unfollow`, so the node never calls back into a destroyed card.
 */
#include "quorix_app/view/settings/audio_res_card.h"

#include <glibmm/markup.h>
#include <gtkmm/window.h>

#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/strings.h"
#include "tessel/view/error_view.h"
#include "tessel/view/icon_button.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace quorix::view {
namespace {

constexpr int cardWidth = 150;

void iconButton(Gtk::Button& button, const char* icon, const std::string& tooltip) {
  button.set_image_from_icon_name(icon);
  tessel::view::nameIconControl(button, tooltip);
  button.get_style_context()->add_class("circular");
  button.get_style_context()->add_class("flat");
}

}  // namespace

AudioResCard::AudioResCard(std::string path, std::function<void()> onDeleted)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      path_(std::move(path)),
      name_(tessel::plainFileName(path_).value_or(path_)),
      onDeleted_(std::move(onDeleted)),
      buttons_(Gtk::ORIENTATION_HORIZONTAL, 4) {
  set_size_request(cardWidth, -1);
  tessel::view::styleAs(*this, "card-row");
  content_.set_spacing(4);
  content_.set_margin_top(10);
  content_.set_margin_bottom(6);
  content_.set_margin_start(12);
  content_.set_margin_end(8);
  // Escaped, so markup characters in the file name show literally inside the bold tag.
  title_.set_markup("<b>" + Glib::Markup::escape_text(name_) + "</b>");
  title_.set_tooltip_text(name_);
  title_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  // With middle ellipsizing, a one-character maximum width keeps long names from widening the card
  // past `cardWidth`; they are shortened instead.
  title_.set_max_width_chars(1);
  title_.set_xalign(0);
  // Shows the text of a default status until the real one arrives.
  progress_.set_text(home::AudioPlayStatus{}.progressText());
  progress_.set_xalign(0);
  progress_.get_style_context()->add_class("dim-label");
  progress_.get_style_context()->add_class("numeric");
  const auto& lib = tessel::l10n::LibL10n::current();
  iconButton(play_, "media-playback-start-symbolic", l10n::l10n.audio());
  iconButton(delete_, "user-trash-symbolic", lib.delete_());
  // Play stays disabled until `follow` has a status to act on.
  play_.set_sensitive(false);
  play_.signal_clicked().connect([this] {
    // Before a status arrives, a click does nothing.
    if (status_) home::onTapAudioCtrl(path_, *status_);
  });
  delete_.signal_clicked().connect([this] { tessel::spawn(askToDelete(this, alive_)); });
  buttons_.pack_start(play_, Gtk::PACK_SHRINK);
  buttons_.pack_end(delete_, Gtk::PACK_SHRINK);
  content_.pack_start(title_, Gtk::PACK_SHRINK);
  content_.pack_start(progress_, Gtk::PACK_SHRINK);
  content_.pack_start(buttons_, Gtk::PACK_SHRINK);
  pack_start(content_);
  show_all();
  tessel::spawn(show(this, alive_));
}

AudioResCard::~AudioResCard() { unfollow(); }

bool AudioResCard::playing() const { return status_ && status_->value().playing; }

// Learns the file's length the first time, then follows its status.
tessel::Task<void> AudioResCard::show(AudioResCard* self, std::weak_ptr<bool> alive) {
  // A null status means the file was not found.
  home::AudioStatusNode* status = co_await home::showAudioCard(self->path_, self->path_);
  // The card was destroyed while waiting, so `self` must not be touched.
  if (alive.expired()) co_return;
  if (!status) {
    self->progress_.set_text(l10n::l10n.fileNotFound(self->name_));
    co_return;
  }
  self->follow(*status);
}

void AudioResCard::follow(home::AudioStatusNode& status) {
  status_ = &status;
  onStatus_ = tessel::RNode::listener([this] { redraw(); });
  status.addListener(onStatus_);
  play_.set_sensitive(true);
  redraw();
}

void AudioResCard::unfollow() {
  // Safe to call twice: with no status it only clears the pointer.
  if (status_) status_->removeListener(onStatus_);
  status_ = nullptr;
}

void AudioResCard::redraw() {
  if (!status_) return;
  progress_.set_text(status_->value().progressText());
  play_.set_image_from_icon_name(status_->value().playing ? "media-playback-stop-symbolic"
                                                          : "media-playback-start-symbolic");
}

// A file deleted here is gone for good, so the card asks as the image page does.
tessel::Task<void> AudioResCard::askToDelete(AudioResCard* self, std::weak_ptr<bool> alive) {
  const auto& lib = tessel::l10n::LibL10n::current();
  auto* parent = dynamic_cast<Gtk::Window*>(self->get_toplevel());
  const auto chosen = co_await tessel::view::showRoundDialog(
      parent, lib.delete_(), lib.delFmt(self->name_, l10n::l10n.audio()),
      tessel::view::Btnx::okReds());
  // Anything but OK, including closing the dialog, keeps the file; so does a card destroyed while
  // asking.
  if (chosen != tessel::view::okValue || alive.expired()) co_return;
  // Status updates stop and both buttons are disabled before deleting, so no redraw, play or
  // second delete can start meanwhile.
  self->unfollow();
  self->play_.set_sensitive(false);
  self->delete_.set_sensitive(false);
  // The error is kept and shown after the handler, because `co_await` is not allowed inside a
  // catch block. Only `tessel::Error` is caught.
  std::exception_ptr failure;
  try {
    co_await home::deleteAudioCard(self->path_, self->path_);
  } catch (const tessel::Error&) {
    failure = std::current_exception();
  }
  if (failure) {
    // After a failure the buttons stay disabled and the status stays unfollowed.
    co_await tessel::view::showErrDialog(parent, failure);
  } else if (!alive.expired()) {
    // `onDeleted_` runs only while the card still exists.
    self->onDeleted_();
  }
}

}  // namespace quorix::view
