#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/tool_servers/server_entry.h"
#include "tessel/async/task.h"
#include "tessel/node/r_node.h"
#include "tessel/node/v_node.h"
#include "tessel/store/box.h"

namespace quorix::tool_servers {

enum class ServerState { off, needsConfirmation, starting, signingIn, ready, retrying, failed };

struct ServerStatus {
  ServerState state = ServerState::off;
  size_t toolCount = 0;
  // Why it failed, in plain words.
  std::string reason;
  int retryInSeconds = 0;
  friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};

// What the tool page shows for `status`.
std::string statusText(const ServerStatus& status);

// What a running server asks of the person.
class ServerPrompts {
 public:
  virtual ~ServerPrompts() = default;
  // The form a server asks to be filled in; cancelled when the person closes it.
  virtual tessel::Task<mcp::ElicitationAnswer> elicit(std::string serverName,
                                                      mcp::ElicitationRequest request) = 0;
};

// A ready server's tool, as the tool loop offers it.
// A ready server's tool, as the tool loop offers it. The client is shared so that a call
// under way keeps it until the call ends, even when the server restarts meanwhile.
struct ReadyTool {
  const ServerEntry* server;
  const mcp::Tool* tool;
  std::shared_ptr<mcp::Client> client;
};

// The tool servers the person set up, running: it starts the enabled ones, follows the
// stored list, restarts a server that ended with a growing pause and shows each one's status.
// A program runs only once the person agreed to its command line.
class ServerHub {
 public:
  // Pauses before the next try after a server ended or failed to start; the last one is
  // followed by no try.
  static constexpr int retryPausesSeconds[] = {2, 4, 8, 16, 32};

  static ServerHub& shared();

  ServerHub();
  ServerHub(const ServerHub&) = delete;
  ServerHub& operator=(const ServerHub&) = delete;
  ~ServerHub();

  // Starts the enabled servers and follows the stored list from then on; later calls change
  // nothing.
  void start();
  // Ends every server and stops following the list.
  void stop();
  // Stops when `app` shuts down, once its main loop has ended, so that no program or session
  // outlives the app's own end.
  void stopWith(GApplication* app);

  // Fires when a server comes or goes, and when one's tools or their choices change.
  tessel::RNode& changed() { return changed_; }
  // The servers of the list in name order.
  std::vector<std::string> names() const;
  // The status of the server `name`; none for a name the list does not hold.
  tessel::VNode<ServerStatus>* statusOf(const std::string& name);
  // The tools of the ready servers, servers in name order, each server's in its order.
  // Pointers stay valid until the hub next changes.
  std::vector<ReadyTool> readyTools() const;
  // The settings of the server `name` as it runs; none when unknown.
  const ServerEntry* entryOf(const std::string& name) const;

  // Starts the server again from the start, its pauses too.
  void restart(const std::string& name);

  // Who the servers' questions go to; none: forms are cancelled.
  void setPrompts(ServerPrompts* prompts) { prompts_ = prompts; }
  ServerPrompts* prompts() const { return prompts_; }

  class Running;

 private:
  void follow(const std::string& name);

  std::map<std::string, std::shared_ptr<Running>> servers_;
  tessel::RNode changed_;
  tessel::store::Box::Watch watch_;
  ServerPrompts* prompts_ = nullptr;
};

}  // namespace quorix::tool_servers
