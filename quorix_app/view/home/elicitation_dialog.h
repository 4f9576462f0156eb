#pragma once

#include <gtkmm/window.h>

#include <string>

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/tool_servers/server_hub.h"
#include "tessel/async/task.h"

namespace quorix::view {

// Asks over `parent` for what the server `serverName` requests, in a form built from the
// requested schema: a field per property (text, number, switch, or a list of the allowed
// values) with its default filled in. Accept (once every required field is filled in and
// every number reads), Decline or Cancel; dismissing it cancels.
tessel::Task<mcp::ElicitationAnswer> askElicitation(Gtk::Window* parent, std::string serverName,
                                                    mcp::ElicitationRequest request);

// The servers' questions asked over `window` while this lives.
class ElicitationPrompts : public tool_servers::ServerPrompts {
 public:
  ElicitationPrompts(tool_servers::ServerHub& hub, Gtk::Window& window);
  ElicitationPrompts(const ElicitationPrompts&) = delete;
  ElicitationPrompts& operator=(const ElicitationPrompts&) = delete;
  ~ElicitationPrompts() override;

  tessel::Task<mcp::ElicitationAnswer> elicit(std::string serverName,
                                              mcp::ElicitationRequest request) override;

 private:
  tool_servers::ServerHub& hub_;
  Gtk::Window& window_;
};

}  // namespace quorix::view
