#pragma once

#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tessel/async/run_until.h"

namespace tessel::testing {

// Starts `task` on the main loop and keeps it, so a test can answer the dialog it opens
// and then take its result.
template <class T>
class Started {
 public:
  explicit Started(Task<T> task)
      : captured_(detail::capture(std::move(task), outcome_)), started_(detail::start(captured_)) {}
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool done() const { return outcome_.done; }
  // Drives the loop until the task ends; its result.
  T result() {
    if (!detail::iterateUntil(outcome_.done, std::chrono::seconds(10))) {
      throw Error("the task did not finish");
    }
    if (outcome_.error) std::rethrow_exception(outcome_.error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome_.value);
  }

 private:
  detail::Outcome<T> outcome_;
  Task<void> captured_;
  detail::Starter started_;
};

// Drives the loop until a dialog is on screen; that dialog. Fails the test after 10 s.
Gtk::MessageDialog& openDialog();

// Drives the loop until a dialog titled `title` is on screen, such as one that follows
// another at once; that dialog. Fails the test after 10 s.
Gtk::MessageDialog& openDialogTitled(const std::string& title);

// Drives the loop until no dialog is on screen. Fails the test after 10 s.
void waitUntilDialogsClosed();

// Drives the loop until the desktop's file chooser is on screen (GTK's own dialog, which a
// native chooser shows where no portal answers), picks `path` in it as a person would, to
// open or to save as, and accepts. Fails the test after 10 s.
void chooseFile(const std::filesystem::path& path);

// Every widget of type W under `root`, `root` included, in tree order.
template <class W>
std::vector<W*> findAll(Gtk::Widget& root) {
  std::vector<W*> found;
  if (auto* widget = dynamic_cast<W*>(&root)) found.push_back(widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      for (W* each : findAll<W>(*child)) found.push_back(each);
    }
  }
  return found;
}

// Every widget of type W under `root`, `root` included, the internal children of composite
// widgets (libhandy's rows, closed expanders) too.
template <class W>
std::vector<W*> findEvery(Gtk::Widget& root) {
  std::vector<W*> found;
  if (auto* widget = dynamic_cast<W*>(&root)) found.push_back(widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    gtk_container_forall(
        container->gobj(),
        [](GtkWidget* child, gpointer into) {
          for (W* each : findEvery<W>(*Glib::wrap(child))) {
            static_cast<std::vector<W*>*>(into)->push_back(each);
          }
        },
        &found);
  }
  return found;
}

// The button under `root` with the text `label`, as its label or in a label inside it;
// fails the test when there is none.
Gtk::Button& buttonLabelled(Gtk::Widget& root, const std::string& label);
// The button under `root` whose accessible name is `name`, as a screen reader finds it,
// inside libhandy's rows too.
Gtk::Button& buttonNamed(Gtk::Widget& root, const std::string& name);

}  // namespace tessel::testing
