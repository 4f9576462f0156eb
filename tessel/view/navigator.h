#pragma once

#include <gtkmm/stack.h>

#include <any>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/error/error.h"
#include "tessel/utils/source_handle.h"

namespace tessel::view {

// One stack of pages opened by route name, the home page at the bottom. Pages are built
// by their route's builder, so the whole stack can be rebuilt in place. A page may be
// opened with an argument and close with a result, which its opener can await.
class Navigator : public Gtk::Stack {
 public:
  // A new managed page for the route; it closes itself through the navigator's pop().
  using PageBuilder = std::function<Gtk::Widget*(Navigator&)>;
  // The same for a route that takes the argument it was opened with.
  using ArgPageBuilder = std::function<Gtk::Widget*(Navigator&, const std::any& arg)>;

  static constexpr const char* homeRoute = "/";

  explicit Navigator(PageBuilder home);
  ~Navigator() override;

  // The navigator `widget` is shown in, or else the one the app's window holds.
  static Navigator* of(Gtk::Widget& widget);

  void addRoute(std::string path, PageBuilder builder);
  void addRoute(std::string path, ArgPageBuilder builder);
  // Opens the page of `path` on top; an unknown path, or a page that cannot be built from
  // `arg`, is logged and ignored.
  void go(const std::string& path, std::any arg = {});
  // Opens the page of `path` on top and completes with what it closed with: the result
  // given to pop(), or an empty value. An unknown path completes at once, empty.
  Task<std::any> push(std::string path, std::any arg = {});
  // Closes the top page with `result`; the home page stays.
  void pop(std::any result = {});
  // Builds every open page again, keeping which routes are open and their arguments.
  void rebuild();
  // The same on the next turn of the loop, for a page that asks from one of its handlers.
  void rebuildSoon();

  // The open routes, the home route first.
  std::vector<std::string> routes() const;

 private:
  // Hands a page's result to whoever awaits it, on a later turn of the loop.
  struct Closing {
    std::coroutine_handle<> waiter;
    std::any result;
    bool closed = false;
    SourceHandle wake;
    void finish(std::any value);
    static gboolean resume(gpointer self);
  };
  struct ClosingAwaiter {
    std::shared_ptr<Closing> closing;
    bool await_ready() const noexcept { return closing->closed; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { closing->waiter = waiter; }
    std::any await_resume() const { return std::move(closing->result); }
  };
  struct Page {
    std::string path;
    std::any arg;
    Gtk::Widget* widget = nullptr;
    std::shared_ptr<Closing> closing = std::make_shared<Closing>();
  };

  Gtk::Widget* build(const Page& page);
  bool open(std::string path, std::any arg);
  void showPage(const Page& page);
  void focusTopSoon();
  void drop(Gtk::Widget* page);

  std::map<std::string, ArgPageBuilder, std::less<>> builders_;
  std::vector<Page> pages_;
  SourceHandle rebuildIdle_;
};

// A route that takes an argument of type Arg and whose page closes with a Ret.
template <class Arg, class Ret>
struct AppRouteArg {
  const char* path;
};

// Adds the page of `route`, built from the argument it is opened with.
template <class Arg, class Ret>
void addRoute(Navigator& navigator, AppRouteArg<Arg, Ret> route,
              std::function<Gtk::Widget*(Navigator&, const Arg&)> builder) {
  navigator.addRoute(route.path,
                     [route, build = std::move(builder)](Navigator& nav, const std::any& arg) {
                       const Arg* typed = std::any_cast<Arg>(&arg);
                       if (!typed)
                         throw Error(std::string("Route needs its argument: ") + route.path);
                       return build(nav, *typed);
                     });
}

// Opens `route` with `arg` in `navigator`; the page's result, or none when it closed
// without one.
template <class Arg, class Ret>
Task<std::optional<Ret>> go(Navigator* navigator, AppRouteArg<Arg, Ret> route, Arg arg) {
  const std::any result = co_await navigator->push(route.path, std::move(arg));
  if (const Ret* typed = std::any_cast<Ret>(&result)) co_return *typed;
  co_return std::nullopt;
}

}  // namespace tessel::view
