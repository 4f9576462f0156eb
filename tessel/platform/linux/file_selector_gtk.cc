/*
 * Lets the app pick a file to open, an image or a save location through the desktop's native file
 * chooser, without blocking the main loop. A coroutine awaits a ChooserAwaiter, which connects to
 * the chooser's "response" signal, shows it and suspends. The signal handler stores the chosen
 * path in a shared PendingChoice and resumes the coroutine; cancelling leaves the path empty. The
 * chooser is parented to the toplevel window of the registered view.
 */
#include <gtk/gtk.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tessel/platform/file_selector.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/object_ref.h"

namespace tessel::platform::gtk {
namespace {

// Shared between the awaiter and the response handler; an empty path means nothing was chosen.
struct PendingChoice {
  std::coroutine_handle<> awaiter;
  std::optional<std::string> path;
};

// Shows the chooser and waits for its "response" without a nested loop; the chooser and the
// signal connection go with the awaiter.
class ChooserAwaiter {
 public:
  // `filter`, when given, limits the choice to the files it accepts.
  ChooserAwaiter(GtkWindow* parent, GtkFileFilter* filter,
                 GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN)
      : chooser_(ObjectRef<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr))) {
    // Added and also made current, so the chooser opens with that filter applied.
    if (filter) {
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser_.get()), filter);
      gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser_.get()), filter);
    }
  }
  ChooserAwaiter(const ChooserAwaiter&) = delete;
  ChooserAwaiter& operator=(const ChooserAwaiter&) = delete;
  // Disconnecting stops a response that comes after the awaiter is gone from touching its freed
  // state; clearing the handle stops a resume.
  ~ChooserAwaiter() {
    if (handler_) g_signal_handler_disconnect(chooser_.get(), handler_);
    pending_->awaiter = {};
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiter) {
    pending_->awaiter = awaiter;
    // The handler receives the raw PendingChoice pointer, valid because the destructor disconnects
    // before pending_ can go.
    handler_ =
        g_signal_connect(chooser_.get(), "response", G_CALLBACK(&onResponse), pending_.get());
    // Showing a native dialog does not block; the answer arrives through the signal.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
  }
  std::optional<std::string> await_resume() { return std::move(pending_->path); }
  GtkFileChooser* chooser() const { return GTK_FILE_CHOOSER(chooser_.get()); }

 private:
  static void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingChoice*>(data);
    // Any response other than accept, such as cancel or a closed dialog, leaves the path empty.
    if (response == GTK_RESPONSE_ACCEPT) {
      // The returned filename belongs to the caller and is freed once copied.
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (path) pending->path = path;
      g_free(path);
    }
    if (pending->awaiter) std::exchange(pending->awaiter, {}).resume();
  }

  ObjectRef<GtkFileChooserNative> chooser_;
  std::shared_ptr<PendingChoice> pending_ = std::make_shared<PendingChoice>();
  gulong handler_ = 0;
};

class NativeFileSelector : public FileSelector {
 public:
  explicit NativeFileSelector(GtkWidget* view) : view_(view) {}

  Task<std::optional<std::string>> pickFile() override {
    // Without a filter, every file can be chosen.
    co_return co_await ChooserAwaiter(window(), nullptr);
  }

  Task<std::optional<std::string>> pickImage() override {
    // The chooser sinks the filter's floating reference.
    GtkFileFilter* images = gtk_file_filter_new();
    gtk_file_filter_add_pixbuf_formats(images);
    co_return co_await ChooserAwaiter(window(), images);
  }

  Task<std::optional<std::string>> pickSavePath(std::string suggestedName) override {
    // The awaiter is built first because it creates the chooser that the next calls configure.
    ChooserAwaiter chooser(window(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE);
    GtkFileChooser* saving = chooser.chooser();
    gtk_file_chooser_set_current_name(saving, suggestedName.c_str());
    // The chooser asks before overwriting an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(saving, true);
    co_return co_await chooser;
  }

 private:
  // Looked up on each call, so the chooser follows the view's current toplevel.
  GtkWindow* window() const { return GTK_WINDOW(gtk_widget_get_toplevel(view_)); }

  GtkWidget* view_;
};

}  // namespace

void registerFileSelector(const Registrar& registrar) {
  Ports::provide<FileSelector>(std::make_shared<NativeFileSelector>(registrar.view));
}

}  // namespace tessel::platform::gtk
