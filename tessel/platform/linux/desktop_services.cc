/*
 * Supplies the GTK clipboard and the user's standard directories as ports. Setting clipboard text
 * is immediate. Reading it is asynchronous: a coroutine suspends on a TextRequest while GTK's
 * request callback later fills a shared PendingText and resumes the coroutine. The documents
 * folder falls back to the home directory, and temporary files go under the user runtime
 * directory.
 */
#include <gtk/gtk.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "tessel/platform/clipboard.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/standard_dirs.h"
#include "tessel/utils/private_files.h"

namespace tessel::platform::gtk {
namespace {

class GtkClipboardPort : public Clipboard {
 public:
  Task<void> setText(std::string text) override {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // GTK keeps its own copy of the text, so the local string may end once this returns.
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    co_return;
  }

  Task<std::optional<std::string>> text() override {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The GTK request is started only after the coroutine has suspended, and resumes it from the
    // callback.
    co_return co_await TextRequest{clipboard};
  }

 private:
  struct PendingText {
    std::coroutine_handle<> awaiter;
    std::optional<std::string> text;
  };

  // Waits for gtk_clipboard_request_text's answer without blocking the loop; a late answer
  // after the waiting coroutine is gone is dropped.
  struct TextRequest {
    GtkClipboard* clipboard;
    // Shared with the heap-held pointer given to GTK, so the callback's state survives even when
    // the request object is destroyed first.
    std::shared_ptr<PendingText> pending = std::make_shared<PendingText>();

    TextRequest(GtkClipboard* clipboard) : clipboard(clipboard) {}
    TextRequest(const TextRequest&) = delete;
    // Clearing the handle turns any answer that arrives later into a no-op in onText.
    ~TextRequest() { pending->awaiter = {}; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiter) {
      pending->awaiter = awaiter;
      // The heap copy of the shared pointer belongs to the callback, which frees it whether or not
      // anyone still waits.
      gtk_clipboard_request_text(clipboard, &onText, new std::shared_ptr<PendingText>(pending));
    }
    std::optional<std::string> await_resume() { return std::move(pending->text); }

    static void onText(GtkClipboard*, const gchar* text, gpointer data) {
      std::unique_ptr<std::shared_ptr<PendingText>> held(
          static_cast<std::shared_ptr<PendingText>*>(data));
      // The waiting coroutine is gone: the answer is dropped.
      if (!(*held)->awaiter) return;
      // GTK passes null when the clipboard holds no text, which leaves the result empty.
      if (text) (*held)->text = text;
      // The handle is cleared before resuming, so the awaiter's destructor, which may run during
      // resume, finds nothing to reset.
      std::exchange((*held)->awaiter, {}).resume();
    }
  };
};

class XdgStandardDirs : public StandardDirs {
 public:
  std::string documents() const override {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // When XDG defines no documents folder, the home directory is returned.
    return dir ? dir : g_get_home_dir();
  }
  // The shared /tmp would let other accounts read, or plant, what the app puts there.
  std::string temporary() const override {
    // Created once on the first call and reused by every later call.
    static const PrivateTempDir folder(g_get_user_runtime_dir());
    return folder.path();
  }
};

}  // namespace

void registerClipboard() { Ports::provide<Clipboard>(std::make_shared<GtkClipboardPort>()); }

void registerStandardDirs() { Ports::provide<StandardDirs>(std::make_shared<XdgStandardDirs>()); }

}  // namespace tessel::platform::gtk
