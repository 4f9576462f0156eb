/*
 * Runs every tool server in the tool settings, one Running per server name. start() follows each
 * stored server and watches the store for keys with the server prefix. follow() adds, updates or
 * removes the server, and restarts it only when more than its tool choices changed. Each Running
 * drives a loop in its TaskSlot: it shows off or needs-confirmation, or it connects with the
 * server's secrets and sign-in tokens. A failure retries after the pauses in retryPausesSeconds,
 * and then shows failed. A lost connection goes through the same pauses. Callbacks from a client
 * carry the generation of the start that made them, and are ignored once a later start has
 * happened. changed_ fires whenever the set of servers or their usable tools may differ.
 */
#include "quorix_app/core/tool_servers/server_hub.h"

#include <chrono>
#include <iterator>

#include "quorix_app/core/tool_servers/browser_sign_in.h"
#include "quorix_app/core/tool_servers/server_store.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/async/task_slot.h"
#include "tessel/async/timer.h"
#include "tessel/log/logger.h"

namespace quorix::tool_servers {
namespace {

using l10n::l10n;
using tessel::Task;

tessel::log::Logger loggerOf(const std::string& name) {
  return tessel::log::Logger("Tool server " + name);
}

// Whether a server with `before` as its settings must start again to run as `after`; the
// tool choices apply to the next call without it.
bool needsRestart(ServerEntry before, const ServerEntry& after) {
  before.toolChoices = after.toolChoices;
  // The stored forms hold all but the secret values, whose change restarts on its own.
  return toStored(before) != toStored(after);
}

}  // namespace

// Ready shows the tool count; retrying shows the reason and the seconds until the next try.
std::string statusText(const ServerStatus& status) {
  switch (status.state) {
    case ServerState::off:
      return l10n.off();
    case ServerState::needsConfirmation:
      return l10n.serverNeedsConfirmation();
    case ServerState::starting:
      return l10n.serverStarting();
    case ServerState::signingIn:
      return l10n.serverSigningIn();
    case ServerState::ready:
      return l10n.serverReady(static_cast<int64_t>(status.toolCount));
    case ServerState::retrying:
      return l10n.serverRetrying(status.reason, std::to_string(status.retryInSeconds));
    case ServerState::failed:
      return l10n.serverFailed(status.reason);
  }
  // Reached only for a value outside the enum.
  return {};
}

// One server of the list: its settings, its status and, while it is ready, its client.
class ServerHub::Running : public std::enable_shared_from_this<Running> {
 public:
  // Holds the hub by reference; the hub owns each Running through servers_.
  Running(ServerHub& hub, ServerEntry entry) : hub_(hub), entry_(std::move(entry)) {}
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // The client goes before what its hooks reach.
  ~Running() {
    // The task goes first, then the client, and both before status_, entry_ and tokens_ are
    // destroyed.
    slot_.reset();
    client_.reset();
  }

  const ServerEntry& entry() const { return entry_; }
  void setEntry(ServerEntry entry) { entry_ = std::move(entry); }
  tessel::VNode<ServerStatus>& status() { return status_; }
  // Null unless the status is ready, so readyTools skips a server that is off, starting, retrying
  // or failed.
  std::shared_ptr<mcp::Client> client() const {
    return status_.value().state == ServerState::ready ? client_ : nullptr;
  }

  // Starts the server anew, ending the one that runs.
  void launch() {
    slot_.reset();
    client_.reset();
    ++generation_;
    attempt_ = 0;
    slot_.start(run());
  }

 private:
  void show(ServerStatus status) { status_.setValue(std::move(status)); }

  // Every pass checks enabled and confirmation before it connects. A success resets attempt_ so a
  // later loss starts the pauses from the first. A cancellation ends the loop showing off, and any
  // other error is logged and paused on. The loop ends as failed once pauseAfter has no pause
  // left.
  Task<void> run() {
    for (;;) {
      if (!entry_.enabled) {
        show({.state = ServerState::off});
        co_return;
      }
      if (needsConfirmation(entry_)) {
        show({.state = ServerState::needsConfirmation});
        co_return;
      }
      show({.state = ServerState::starting});
      std::string reason;
      try {
        client_ = co_await connect();
        attempt_ = 0;
        show({.state = ServerState::ready, .toolCount = client_->tools().size()});
        hub_.changed_.notify();
        co_return;
      } catch (const tessel::CancelledError&) {
        // Its sign-in was given up; the server waits for a restart.
        show({.state = ServerState::off});
        co_return;
      } catch (...) {
        reason = tessel::describe(std::current_exception()).text;
        loggerOf(entry_.name).warning("Could not start", std::current_exception());
      }
      if (!co_await pauseAfter(std::move(reason))) co_return;
    }
  }

  // The secret values go only into a local copy; entry_ keeps its stored form so needsRestart
  // compares like with like.
  Task<std::unique_ptr<mcp::Client>> connect() {
    const ServerEntry full = co_await withSecrets(entry_);
    // Must finish before hooks() is called below, since hooks() copies tokens_ into loadTokens.
    tokens_ = co_await loadTokens(entry_.name);
    co_return co_await mcp::Client::connect(full.endpoint, hooks());
  }

  // Shows why the server stopped and waits before the next try; false when there is none.
  Task<bool> pauseAfter(std::string reason) {
    // attempt_ counts consecutive failures and indexes retryPausesSeconds; once it reaches the
    // array's size, the failure is final.
    if (attempt_ >= std::size(retryPausesSeconds)) {
      show({.state = ServerState::failed, .reason = std::move(reason)});
      co_return false;
    }
    const int pause = retryPausesSeconds[attempt_++];
    show({.state = ServerState::retrying, .reason = std::move(reason), .retryInSeconds = pause});
    co_await tessel::sleepFor(std::chrono::seconds(pause));
    co_return true;
  }

  // Runs from the client's lost hook, and only while this Running is on the client's generation.
  void onLost(std::string reason) {
    // A client that fails while it connects says so by failing to connect.
    if (!client_) return;
    loggerOf(entry_.name).warning("Ended: " + reason);
    slot_.start(recover(std::move(reason)));
  }

  Task<void> recover(std::string reason) {
    // The client may still be on the stack that told of its end.
    co_await tessel::sleepFor(std::chrono::milliseconds(0));
    // The generation bump cuts the lost client's hooks off; the notice lets readers of readyTools
    // see its tools are gone.
    client_.reset();
    ++generation_;
    hub_.changed_.notify();
    // attempt_ is not reset here, so repeated losses without a successful connect move on through
    // the pauses.
    if (co_await pauseAfter(std::move(reason))) co_await run();
  }

  // With no prompt handler on the hub, the server's question is answered with cancel.
  Task<mcp::ElicitationAnswer> elicit(mcp::ElicitationRequest request) {
    ServerPrompts* prompts = hub_.prompts();
    if (!prompts)
      co_return mcp::ElicitationAnswer{.action = mcp::ElicitationAnswer::Action::cancel};
    co_return co_await prompts->elicit(entry_.name, std::move(request));
  }

  // The status shows signing-in while the browser is open, and starting again once the link comes
  // back.
  Task<std::string> authorize(std::string authorizationUrl) {
    show({.state = ServerState::signingIn});
    std::string redirect = co_await signInThroughBrowser(std::move(authorizationUrl));
    show({.state = ServerState::starting});
    co_return redirect;
  }

  void onToolsChanged() {
    if (!client_) return;
    show({.state = ServerState::ready, .toolCount = client_->tools().size()});
    hub_.changed_.notify();
  }

  // The server still running the client of `generation`; none once it went or restarted,
  // since a call under way keeps an earlier client alive.
  static std::shared_ptr<Running> current(const std::weak_ptr<Running>& self, int generation) {
    std::shared_ptr<Running> running = self.lock();
    return running && running->generation_ == generation ? running : nullptr;
  }

  // A stale generation gets a cancel answer without asking the person.
  static Task<mcp::ElicitationAnswer> elicitFor(std::weak_ptr<Running> self, int generation,
                                                mcp::ElicitationRequest request) {
    const std::shared_ptr<Running> running = current(self, generation);
    if (!running)
      co_return mcp::ElicitationAnswer{.action = mcp::ElicitationAnswer::Action::cancel};
    co_return co_await running->elicit(std::move(request));
  }

  static Task<std::string> authorizeFor(std::weak_ptr<Running> self, int generation,
                                        std::string authorizationUrl) {
    const std::shared_ptr<Running> running = current(self, generation);
    // Thrown into the stale client's connect; if run() is still awaiting it, run() shows off.
    if (!running) throw tessel::CancelledError();
    co_return co_await running->authorize(std::move(authorizationUrl));
  }

  // Captures the name, a weak pointer and the current generation, so the hooks neither keep this
  // Running alive nor act for a later start. loadTokens returns the tokens read in connect().
  // Saving runs in the background, by server name.
  mcp::ClientHooks hooks() {
    const std::string name = entry_.name;
    std::weak_ptr<Running> self = weak_from_this();
    const int generation = generation_;
    return {
        .log = [name](std::string line) { loggerOf(name).info(std::move(line)); },
        .toolsChanged =
            [self, generation] {
              if (const auto running = current(self, generation)) running->onToolsChanged();
            },
        .lost =
            [self, generation](std::string reason) {
              if (const auto running = current(self, generation))
                running->onLost(std::move(reason));
            },
        .elicit =
            [self, generation](mcp::ElicitationRequest request) {
              return elicitFor(self, generation, std::move(request));
            },
        .authorize =
            [self, generation](std::string url) {
              return authorizeFor(self, generation, std::move(url));
            },
        .redirectUrl = signInRedirectUrl(),
        .loadTokens = [tokens = tokens_] { return tokens; },
        .saveTokens =
            [name](std::string tokens) { tessel::spawn(saveTokens(name, std::move(tokens))); },
    };
  }

  ServerHub& hub_;
  ServerEntry entry_;
  tessel::VNode<ServerStatus> status_{ServerStatus{}};
  // Reset by launch() and by every successful connect.
  size_t attempt_ = 0;
  // Counts the starts, so that a client from an earlier start speaks for it no more.
  int generation_ = 0;
  // Read by connect() just before the hooks are built.
  std::optional<std::string> tokens_;
  tessel::TaskSlot slot_;
  std::shared_ptr<mcp::Client> client_;
};

// A function-local static, so it outlives the application's shutdown signal.
ServerHub& ServerHub::shared() {
  static ServerHub instance;
  return instance;
}

ServerHub::ServerHub() = default;
ServerHub::~ServerHub() = default;

// A set watch_ marks the hub as started, so a second call returns early. Changes are followed by
// the watch, and the servers already stored by the loop.
void ServerHub::start() {
  if (watch_) return;
  registerSignInLinks();
  watch_ = store::Stores::tool().box().watch([this](const std::string& key) {
    constexpr std::string_view prefix = store::ToolStore::kToolServerPrefix;
    if (key.starts_with(prefix)) follow(key.substr(prefix.size()));
  });
  for (const auto& [name, stored] : store::Stores::tool().toolServers()) follow(name);
}

// Dropping the watch first stops new follows. Clearing servers_ destroys each Running, with its
// task and client.
void ServerHub::stop() {
  watch_ = {};
  servers_.clear();
  changed_.notify();
}

// The unary + turns the captureless lambda into a function pointer for G_CALLBACK; this is passed
// as the user data.
void ServerHub::stopWith(GApplication* app) {
  g_signal_connect(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<ServerHub*>(self)->stop();
                   }),
                   this);
}

// A name no longer stored is removed, a new one is launched and added, and a known one takes the
// new settings and restarts only if needsRestart says so. Listeners are notified in every case.
void ServerHub::follow(const std::string& name) {
  std::optional<ServerEntry> stored = storedServer(name);
  const auto found = servers_.find(name);
  if (!stored) {
    if (found != servers_.end()) servers_.erase(found);
  } else if (found == servers_.end()) {
    auto running = std::make_shared<Running>(*this, std::move(*stored));
    running->launch();
    servers_.emplace(name, std::move(running));
  } else {
    // Compared before setEntry, which overwrites the old settings.
    const bool restart = needsRestart(found->second->entry(), *stored);
    found->second->setEntry(std::move(*stored));
    if (restart) found->second->launch();
  }
  changed_.notify();
}

std::vector<std::string> ServerHub::names() const {
  std::vector<std::string> names;
  for (const auto& [name, running] : servers_) names.push_back(name);
  return names;
}

tessel::VNode<ServerStatus>* ServerHub::statusOf(const std::string& name) {
  const auto found = servers_.find(name);
  return found == servers_.end() ? nullptr : &found->second->status();
}

// Each ReadyTool points at its Running's entry and at a tool of the client, and it holds the
// client itself.
std::vector<ReadyTool> ServerHub::readyTools() const {
  std::vector<ReadyTool> tools;
  for (const auto& [name, running] : servers_) {
    const std::shared_ptr<mcp::Client> client = running->client();
    if (!client) continue;
    for (const mcp::Tool& tool : client->tools())
      tools.push_back({&running->entry(), &tool, client});
  }
  return tools;
}

const ServerEntry* ServerHub::entryOf(const std::string& name) const {
  const auto found = servers_.find(name);
  return found == servers_.end() ? nullptr : &found->second->entry();
}

// An unknown name is ignored. A restart also resets the retry count.
void ServerHub::restart(const std::string& name) {
  if (const auto found = servers_.find(name); found != servers_.end()) found->second->launch();
}

}  // namespace quorix::tool_servers
