#include "quorix_app/core/tool_servers/browser_sign_in.h"

#include <glib.h>

#include <coroutine>
#include <map>
#include <optional>

#include "build_settings.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/error/error.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"

namespace quorix::tool_servers {
namespace {

using tessel::app_link::Link;

constexpr const char* redirectHost = "oauth";
constexpr const char* redirectPath = "/callback";

// Waits for the sign-in link with one `state`; leaves the waiting list when it goes.
class RedirectAwaiter {
 public:
  // Waits from here on, so that a link that comes back before the wait begins is kept.
  explicit RedirectAwaiter(std::string state) : state_(std::move(state)) {
    waiting()[state_] = this;
  }
  RedirectAwaiter(const RedirectAwaiter&) = delete;
  RedirectAwaiter& operator=(const RedirectAwaiter&) = delete;
  ~RedirectAwaiter() {
    if (const auto found = waiting().find(state_);
        found != waiting().end() && found->second == this)
      waiting().erase(found);
    if (resumeSource_) g_source_remove(resumeSource_);
  }

  bool await_ready() const noexcept { return link_.has_value(); }
  void await_suspend(std::coroutine_handle<> awaiter) { awaiter_ = awaiter; }
  std::string await_resume() { return std::move(*link_); }

  // Hands `link` to the sign-in waiting for its state; false when none waits.
  static bool deliver(const Link& link) {
    const std::optional<std::string> state = link.param("state");
    if (!state) return false;
    const auto found = waiting().find(*state);
    if (found == waiting().end()) return false;
    RedirectAwaiter* awaiter = found->second;
    waiting().erase(found);
    awaiter->link_ = link.text;
    // Resumed from the loop, not from inside the link handlers.
    if (awaiter->awaiter_) awaiter->resumeSource_ = g_idle_add(&resume, awaiter);
    return true;
  }

 private:
  static std::map<std::string, RedirectAwaiter*>& waiting() {
    static std::map<std::string, RedirectAwaiter*> instance;
    return instance;
  }

  static gboolean resume(gpointer self) {
    auto* awaiter = static_cast<RedirectAwaiter*>(self);
    awaiter->resumeSource_ = 0;
    awaiter->awaiter_.resume();
    return G_SOURCE_REMOVE;
  }

  std::string state_;
  std::coroutine_handle<> awaiter_;
  std::optional<std::string> link_;
  guint resumeSource_ = 0;
};

tessel::Task<bool> onSignInLink(Link link, tessel::app_link::LinkContext*) {
  if (link.scheme != build_settings::linkScheme || link.host != redirectHost ||
      link.path != redirectPath) {
    co_return false;
  }
  co_return RedirectAwaiter::deliver(link);
}

}  // namespace

std::string signInRedirectUrl() {
  return std::string(build_settings::linkScheme) + "://" + redirectHost + redirectPath;
}

tessel::Task<std::string> signInThroughBrowser(std::string authorizationUrl) {
  const std::optional<std::string> state = Link::parse(authorizationUrl).param("state");
  // Without a state any link of the right form could end the sign-in.
  if (!state || state->empty()) throw tessel::Error("The sign-in address carries no state");
  RedirectAwaiter redirect(*state);
  co_await tessel::platform::Ports::get<tessel::platform::UrlOpener>().openUrl(authorizationUrl);
  co_return co_await redirect;
}

void registerSignInLinks() { tessel::app_link::DeepLinks::add(&onSignInLink); }

}  // namespace quorix::tool_servers
