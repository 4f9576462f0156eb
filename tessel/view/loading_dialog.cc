#include "tessel/view/loading_dialog.h"

#include <gtkmm/spinner.h>

#include "tessel/log/logger.h"
#include "tessel/view/error_view.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

constexpr int spinnerSize = 50;

}  // namespace

LoadingDialog::LoadingDialog(Gtk::Window* parent)
    : dialog_(std::make_unique<RoundDialog>(parent, "")) {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(spinnerSize, spinnerSize);
  spinner->start();
  dialog_->setChild(*spinner);
  dialog_->setBarrierDismiss(false);
  // Only the spinner: no room kept for text.
  dialog_->window().set_size_request(-1, -1);
  // Nobody awaits an answer: Escape and the close button change nothing.
  dialog_->window().signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
  dialog_->window().present();
}

LoadingDialog::~LoadingDialog() = default;

void reportLoadingFailure(Gtk::Window* parent, const std::exception_ptr& error,
                          ExplainError explain) {
  Loggers::app().warning("Loading dialog", error);
  spawn(showErrDialog(parent, explain(error)));
}

}  // namespace tessel::view
