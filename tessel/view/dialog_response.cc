/*
 * Suspends a coroutine until a dialog emits its response, then resumes it from an idle callback.
 */
#include "tessel/view/dialog_response.h"

namespace tessel::view {

void DialogResponse::await_suspend(std::coroutine_handle<> awaiter) {
  awaiter_ = awaiter;
  connection_ = dialog_.signal_response().connect([this](int response) {
    response_ = response;
    // Disconnecting at once means only the first response is stored and only one resume is queued.
    connection_.disconnect();
    resumeSource_ = SourceHandle(g_idle_add(&DialogResponse::resume, this));
  });
}

gboolean DialogResponse::resume(gpointer self) {
  auto* response = static_cast<DialogResponse*>(self);
  response->resumeSource_.release();
  response->awaiter_.resume();
  return G_SOURCE_REMOVE;
}

}  // namespace tessel::view
