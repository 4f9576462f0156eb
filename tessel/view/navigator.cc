#include "tessel/view/navigator.h"

#include <glibmm/main.h>

#include "tessel/log/logger.h"

namespace tessel::view {

Navigator::Navigator(PageBuilder home) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  builders_.emplace(homeRoute, std::move(home));
  push(homeRoute, build(homeRoute));
}

void Navigator::addRoute(std::string path, PageBuilder builder) {
  builders_.insert_or_assign(std::move(path), std::move(builder));
}

void Navigator::go(const std::string& path) {
  if (!builders_.contains(path)) {
    Loggers::app().warning("No route: " + path);
    return;
  }
  push(path, build(path));
}

void Navigator::pop() {
  if (pages_.size() < 2) return;
  Gtk::Widget* closing = pages_.back();
  pages_.pop_back();
  routes_.pop_back();
  set_visible_child(*pages_.back());
  // The page may be closing from its own button's handler, and its slide is still to run;
  // it goes once the transition is over. Tracking this navigator drops the removal with it.
  Glib::signal_timeout().connect_once(sigc::bind(sigc::mem_fun(*this, &Navigator::drop), closing),
                                      get_transition_duration());
}

void Navigator::drop(Gtk::Widget* page) { remove(*page); }

void Navigator::rebuild() {
  const std::vector<std::string> open = std::move(routes_);
  routes_.clear();
  for (Gtk::Widget* page : pages_) remove(*page);
  pages_.clear();
  const auto transition = get_transition_type();
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  for (const std::string& path : open) push(path, build(path));
  set_transition_type(transition);
}

Gtk::Widget* Navigator::build(const std::string& path) { return builders_.at(path)(*this); }

void Navigator::push(const std::string& path, Gtk::Widget* page) {
  routes_.push_back(path);
  pages_.push_back(page);
  add(*page);
  page->show();
  set_visible_child(*page);
}

}  // namespace tessel::view
