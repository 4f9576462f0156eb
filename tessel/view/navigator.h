#pragma once

#include <gtkmm/stack.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessel::view {

// One stack of pages opened by route name, the home page at the bottom. Pages are built
// by their route's builder, so the whole stack can be rebuilt in place.
class Navigator : public Gtk::Stack {
 public:
  // A new managed page for the route; it closes itself through the navigator's pop().
  using PageBuilder = std::function<Gtk::Widget*(Navigator&)>;

  static constexpr const char* homeRoute = "/";

  explicit Navigator(PageBuilder home);

  void addRoute(std::string path, PageBuilder builder);
  // Opens the page of `path` on top; an unknown path is logged and ignored.
  void go(const std::string& path);
  // Closes the top page; the home page stays.
  void pop();
  // Builds every open page again, keeping which routes are open.
  void rebuild();

  // The open routes, the home route first.
  const std::vector<std::string>& routes() const { return routes_; }

 private:
  Gtk::Widget* build(const std::string& path);
  void push(const std::string& path, Gtk::Widget* page);
  void drop(Gtk::Widget* page);

  std::map<std::string, PageBuilder, std::less<>> builders_;
  std::vector<std::string> routes_;
  std::vector<Gtk::Widget*> pages_;
};

}  // namespace tessel::view
