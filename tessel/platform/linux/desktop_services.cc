#include <gtk/gtk.h>

#include <memory>

#include "tessel/platform/clipboard.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/standard_dirs.h"

namespace tessel::platform::gtk {
namespace {

class GtkClipboardPort : public Clipboard {
 public:
  Task<void> setText(std::string text) override {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    co_return;
  }
};

class XdgStandardDirs : public StandardDirs {
 public:
  std::string documents() const override {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return dir ? dir : g_get_home_dir();
  }
  std::string temporary() const override { return g_get_tmp_dir(); }
};

}  // namespace

void registerClipboard() { Ports::provide<Clipboard>(std::make_shared<GtkClipboardPort>()); }

void registerStandardDirs() { Ports::provide<StandardDirs>(std::make_shared<XdgStandardDirs>()); }

}  // namespace tessel::platform::gtk
