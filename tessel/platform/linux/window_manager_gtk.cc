/*
 * Controls the app's single GTK toplevel window: size limits, initial size, centring, taskbar
 * presence, title bar, showing and focusing. Registered listeners hear about size changes, which
 * are detected in the window's configure-event handler by comparing each new size with the last
 * one seen. The tasks all complete at once, since every GTK call here is synchronous.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/window_manager.h"

namespace tessel::platform::gtk {
namespace {

class GtkWindowManager : public WindowManager {
 public:
  explicit GtkWindowManager(GtkWindow* window) : window_(window) {
    // Connected once for the manager's life with the manager itself as data; onConfigure casts it
    // back.
    g_signal_connect(window_, "configure-event", G_CALLBACK(&onConfigure), this);
  }

  // GTK needs no preparation, so this finishes at once.
  Task<void> ensureInitialized() override { co_return; }

  Task<void> applyOptions(WindowOptions options) override {
    if (options.minimumSize) {
      // Zero-initialised; only the minimum size is set, and the GDK_HINT_MIN_SIZE mask makes GTK
      // read only those fields.
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(options.minimumSize->width);
      hints.min_height = static_cast<int>(options.minimumSize->height);
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (options.size) {
      gtk_window_resize(window_, static_cast<int>(options.size->width),
                        static_cast<int>(options.size->height));
    }
    // Given the requested size because the resize above may not have taken effect yet.
    if (options.center) centre(options.size);
    // Applied on every call, so leaving skipTaskbar false puts the window back on the taskbar.
    gtk_window_set_skip_taskbar_hint(window_, options.skipTaskbar);
    if (options.titleBarStyle) setTitleBarShown(*options.titleBarStyle == TitleBarStyle::normal);
    co_return;
  }

  Task<void> show() override {
    gtk_widget_show(GTK_WIDGET(window_));
    co_return;
  }

  Task<void> focus() override {
    gtk_window_present(window_);
    co_return;
  }

  Task<Size> getSize() override {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    co_return Size{static_cast<double>(width), static_cast<double>(height)};
  }

  void addListener(WindowListener& listener) override { listeners_.push_back(&listener); }
  // Removing a listener that was never added changes nothing.
  void removeListener(WindowListener& listener) override { std::erase(listeners_, &listener); }

 private:
  // A window with a client-side title bar keeps its frame and shadow and only loses the
  // bar; a window framed by the window manager loses the frame.
  void setTitleBarShown(bool shown) {
    // A custom title bar widget means the window draws its own decorations.
    if (GtkWidget* titleBar = gtk_window_get_titlebar(window_)) {
      gtk_widget_set_visible(titleBar, shown);
    } else {
      gtk_window_set_decorated(window_, shown);
    }
  }

  void centre(std::optional<Size> requested) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    // A realized window is centred on the monitor it is on; before realization the primary monitor
    // is used.
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                  : gdk_display_get_primary_monitor(display);
    if (!monitor) {
      // Without a monitor, GTK's own centring is used instead.
      gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
      return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    if (requested) {
      width = static_cast<int>(requested->width);
      height = static_cast<int>(requested->height);
    }
    // For example, a work area at x 0 and width 1920 with an 800 pixel window gives x = 0 + (1920
    // − 800) / 2 = 560; a window wider than the area clamps to the area's left edge.
    gtk_window_move(window_, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
  }

  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* manager = static_cast<GtkWindowManager*>(self);
    // Moves configure the window too; only a new size is a resize.
    if (event->width != manager->lastWidth_ || event->height != manager->lastHeight_) {
      manager->lastWidth_ = event->width;
      manager->lastHeight_ = event->height;
      // Iterating a copy lets a listener add or remove listeners from within its callback.
      const auto listeners = manager->listeners_;
      for (WindowListener* listener : listeners) listener->onWindowResize();
    }
    // FALSE lets GTK's other configure-event handlers run as well.
    return FALSE;
  }

  GtkWindow* window_;
  std::vector<WindowListener*> listeners_;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
};

}  // namespace

void registerWindowManager(const Registrar& registrar) {
  Ports::provide<WindowManager>(std::make_shared<GtkWindowManager>(registrar.window()));
}

}  // namespace tessel::platform::gtk
