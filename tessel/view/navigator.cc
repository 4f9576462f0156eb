#include "tessel/view/navigator.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "tessel/log/logger.h"

namespace tessel::view {
namespace {

// The app has one navigator; a widget outside it, such as a dialog's content, uses it.
Navigator* appNavigator = nullptr;

// Keys act on the page on top: the focus moves into it unless it is there already, so a
// control of a page underneath cannot be pressed unseen.
void focusInto(Gtk::Widget& page) {
  auto* window = dynamic_cast<Gtk::Window*>(page.get_toplevel());
  if (!window) return;
  const Gtk::Widget* focus = window->get_focus();
  if (focus && (focus == &page || focus->is_ancestor(page))) return;
  page.child_focus(Gtk::DIR_TAB_FORWARD);
}

}  // namespace

void Navigator::Closing::finish(std::any value) {
  if (closed) return;
  closed = true;
  result = std::move(value);
  // The page may be closing from its own button's handler; the opener goes on afterwards.
  if (waiter) wake = SourceHandle(g_idle_add(&Closing::resume, this));
}

gboolean Navigator::Closing::resume(gpointer self) {
  auto* closing = static_cast<Closing*>(self);
  closing->wake.release();
  std::exchange(closing->waiter, {}).resume();
  return G_SOURCE_REMOVE;
}

Navigator::Navigator(PageBuilder home) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  addRoute(homeRoute, std::move(home));
  open(homeRoute, {});
  appNavigator = this;
}

Navigator::~Navigator() {
  if (appNavigator == this) appNavigator = nullptr;
  // Pages that go with the navigator close without a result.
  for (Page& page : pages_) page.closing->finish({});
}

Navigator* Navigator::of(Gtk::Widget& widget) {
  for (Gtk::Widget* each = &widget; each; each = each->get_parent()) {
    if (auto* navigator = dynamic_cast<Navigator*>(each)) return navigator;
  }
  return appNavigator;
}

void Navigator::addRoute(std::string path, PageBuilder builder) {
  addRoute(std::move(path), [build = std::move(builder)](Navigator& navigator, const std::any&) {
    return build(navigator);
  });
}

void Navigator::addRoute(std::string path, ArgPageBuilder builder) {
  builders_.insert_or_assign(std::move(path), std::move(builder));
}

void Navigator::go(const std::string& path, std::any arg) { open(path, std::move(arg)); }

Task<std::any> Navigator::push(std::string path, std::any arg) {
  if (!open(std::move(path), std::move(arg))) co_return std::any();
  co_return co_await ClosingAwaiter{pages_.back().closing};
}

bool Navigator::open(std::string path, std::any arg) {
  if (!builders_.contains(path)) {
    Loggers::app().warning("No route: " + path);
    return false;
  }
  Page page{std::move(path), std::move(arg)};
  try {
    page.widget = build(page);
  } catch (...) {
    Loggers::app().warning("Cannot open " + page.path, std::current_exception());
    return false;
  }
  pages_.push_back(std::move(page));
  showPage(pages_.back());
  return true;
}

void Navigator::pop(std::any result) {
  if (pages_.size() < 2) return;
  Page closing = std::move(pages_.back());
  pages_.pop_back();
  set_visible_child(*pages_.back().widget);
  focusTopSoon();
  closing.closing->finish(std::move(result));
  // The page may be closing from its own button's handler, and its slide is still to run;
  // it goes once the transition is over. Tracking this navigator drops the removal with it.
  Glib::signal_timeout().connect_once(
      sigc::bind(sigc::mem_fun(*this, &Navigator::drop), closing.widget),
      get_transition_duration());
}

// gtkmm keeps a managed widget alive once it is removed from its container, so a page that
// leaves is deleted, which destroys it and everything it holds (its web views' processes too).
void Navigator::drop(Gtk::Widget* page) { delete page; }

void Navigator::rebuild() {
  // The old pages go on the next turn: the change that asked for the rebuild may come from a
  // handler of one of them.
  for (Page& page : pages_) {
    remove(*page.widget);
    Glib::signal_idle().connect_once([page = page.widget] { delete page; });
  }
  const auto transition = get_transition_type();
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  for (Page& page : pages_) {
    page.widget = build(page);
    showPage(page);
  }
  set_transition_type(transition);
}

void Navigator::rebuildSoon() {
  rebuildIdle_ = SourceHandle(g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* navigator = static_cast<Navigator*>(self);
        navigator->rebuildIdle_.release();
        navigator->rebuild();
        return G_SOURCE_REMOVE;
      },
      this));
}

std::vector<std::string> Navigator::routes() const {
  std::vector<std::string> open;
  open.reserve(pages_.size());
  for (const Page& page : pages_) open.push_back(page.path);
  return open;
}

Gtk::Widget* Navigator::build(const Page& page) { return builders_.at(page.path)(*this, page.arg); }

void Navigator::showPage(const Page& page) {
  add(*page.widget);
  page.widget->show();
  set_visible_child(*page.widget);
  focusTopSoon();
}

// Once the page has its size, so that the focus goes to its first control in reading order.
void Navigator::focusTopSoon() {
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this] {
        if (Gtk::Widget* top = get_visible_child()) focusInto(*top);
      },
      *this));
}

}  // namespace tessel::view
