/*
 * Ties widget lifetimes to two kinds of deferred work. bindNode subscribes to an RNode, and each
 * notification schedules at most one tick callback on the widget's frame clock, so any number of
 * notifications before the next frame lead to a single rebuild. The binding lives on the heap and
 * is freed by the widget's destroy signal. afterFirstLayout waits for the widget to be mapped,
 * then for the frame clock's next after-paint, and runs its work once before freeing itself; if
 * the widget is destroyed first, it is freed without running the work.
 */
#include "tessel/view/node_binding.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace tessel::view {
namespace {

struct NodeBinding {
  GtkWidget* widget;
  std::function<void()> rebuild;
  // The widget may outlive the node, as a page's own node dies before its children.
  RNode::Subscription subscription;
  guint tick = 0;

  static gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
    auto* binding = static_cast<NodeBinding*>(data);
    // Cleared before calling rebuild, so a notification raised during the rebuild schedules a
    // fresh tick instead of being lost.
    binding->tick = 0;
    binding->rebuild();
    return G_SOURCE_REMOVE;
  }

  void scheduleRebuild() {
    // A nonzero tick means a callback is already pending, so further notifications in the same
    // frame add nothing.
    if (!tick) tick = gtk_widget_add_tick_callback(widget, &onTick, this, nullptr);
  }

  static void onDestroy(GtkWidget* widget, gpointer data) {
    // Taking ownership here frees the binding, and its subscription with it, when the widget is
    // destroyed.
    std::unique_ptr<NodeBinding> binding(static_cast<NodeBinding*>(data));
    if (binding->tick) gtk_widget_remove_tick_callback(widget, binding->tick);
  }
};

struct FirstLayout {
  GtkWidget* widget;
  std::function<void()> work;
  gulong mapHandler = 0;
  gulong destroyHandler = 0;
  gulong paintHandler = 0;
  GdkFrameClock* clock = nullptr;

  ~FirstLayout() {
    if (mapHandler) g_signal_handler_disconnect(widget, mapHandler);
    if (destroyHandler) g_signal_handler_disconnect(widget, destroyHandler);
    if (paintHandler) g_signal_handler_disconnect(clock, paintHandler);
  }

  void watchFirstPaint() {
    if (mapHandler) g_signal_handler_disconnect(widget, std::exchange(mapHandler, 0));
    clock = gtk_widget_get_frame_clock(widget);
    paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK(&onPainted), this);
    // Requesting the paint phase makes the clock produce a frame, so after-paint fires even when
    // nothing else asked for one.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  }

  static void onMap(GtkWidget*, gpointer self) { static_cast<FirstLayout*>(self)->watchFirstPaint(); }

  static void onPainted(GdkFrameClock*, gpointer self) {
    // The work is moved out before the delete, because the destructor disconnects every handler
    // and the object is gone by the time the work runs; after-paint therefore runs the work at
    // most once.
    auto work = std::move(static_cast<FirstLayout*>(self)->work);
    delete static_cast<FirstLayout*>(self);
    work();
  }

  static void onDestroy(GtkWidget*, gpointer self) { delete static_cast<FirstLayout*>(self); }
};

}  // namespace

void bindNode(Gtk::Widget& widget, RNode& node, std::function<void()> rebuild) {
  auto* binding = new NodeBinding{widget.gobj(), std::move(rebuild)};
  binding->subscription =
      RNode::Subscription(node, RNode::listener([binding] { binding->scheduleRebuild(); }));
  g_signal_connect(widget.gobj(), "destroy", G_CALLBACK(&NodeBinding::onDestroy), binding);
}

void afterFirstLayout(Gtk::Widget& widget, std::function<void()> work) {
  auto* pending = new FirstLayout{widget.gobj(), std::move(work)};
  pending->destroyHandler =
      g_signal_connect(widget.gobj(), "destroy", G_CALLBACK(&FirstLayout::onDestroy), pending);
  if (widget.get_mapped()) {
    pending->watchFirstPaint();
  } else {
    pending->mapHandler =
        g_signal_connect(widget.gobj(), "map", G_CALLBACK(&FirstLayout::onMap), pending);
  }
}

}  // namespace tessel::view
