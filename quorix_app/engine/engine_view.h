#pragma once

#include <gtkmm/eventbox.h>

#include <memory>

#include "quorix_app/engine/plugin_registry.h"
#include "quorix_app/engine/project.h"

namespace quorix::engine {

// The widget the engine draws the app into. It starts the application's entry point on
// the main loop's next turn, after the runner has registered the native plug-ins, and
// shows the root view the application hands back.
class EngineView : public Gtk::EventBox {
 public:
  // A new view owned by the container it is added to.
  static EngineView* create(Project project);

  explicit EngineView(Project project);

  PluginRegistry& pluginRegistry() { return registry_; }
  const Project& project() const { return project_; }

  // Replaces what the view shows with the application's root view.
  void runApp(std::unique_ptr<Gtk::Widget> root);

 private:
  void start();

  Project project_;
  PluginRegistry registry_;
  std::unique_ptr<Gtk::Widget> root_;
};

}  // namespace quorix::engine
