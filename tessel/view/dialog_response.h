#pragma once

#include <gtkmm/dialog.h>

#include <coroutine>

#include "tessel/utils/source_handle.h"

namespace tessel::view {

// Awaits the next "response" of `dialog` without a nested main loop. The awaiting
// coroutine resumes from an idle turn of the loop, never inside the signal emission, so it
// may destroy the dialog at once.
class DialogResponse {
 public:
  explicit DialogResponse(Gtk::Dialog& dialog) : dialog_(dialog) {}
  DialogResponse(const DialogResponse&) = delete;
  DialogResponse& operator=(const DialogResponse&) = delete;
  ~DialogResponse() { connection_.disconnect(); }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiter);
  int await_resume() const noexcept { return response_; }

 private:
  static gboolean resume(gpointer self);

  Gtk::Dialog& dialog_;
  std::coroutine_handle<> awaiter_;
  sigc::connection connection_;
  SourceHandle resumeSource_;
  int response_ = Gtk::RESPONSE_NONE;
};

}  // namespace tessel::view
