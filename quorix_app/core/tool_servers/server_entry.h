#pragma once

#include <map>
#include <string>

#include "quorix_app/core/mcp/mcp_client.h"
#include "tessel/store/value.h"

namespace quorix::tool_servers {

// What the person chose for one of a server's tools.
enum class ToolChoice { ask, alwaysAllow, off };

// One tool server as the person set it up.
struct ServerEntry {
  std::string name;
  mcp::Endpoint endpoint;
  bool enabled = true;
  // By the server's own tool name; a tool not listed asks.
  std::map<std::string, ToolChoice> toolChoices;
  // The command line the person agreed to run; a changed one is asked about again.
  std::string confirmedCommand;

  ToolChoice choiceFor(const std::string& tool) const;
};

// The entry as the tool settings keep it: environment and header values, and the client
// secret, are left out (their names stay), since those settings go into backups.
tessel::store::Value toStored(const ServerEntry& entry);
// The entry a stored value describes; missing or mistyped fields take their defaults.
ServerEntry fromStored(std::string name, const tessel::store::Value& stored);

// The values `toStored` leaves out, as JSON text for the keyring.
std::string secretsOf(const ServerEntry& entry);
// Puts the values of `secrets` (from `secretsOf`) back into `entry`, for the names it keeps.
void applySecrets(ServerEntry& entry, const std::string& secrets);

// The command a stdio server runs, each part quoted as a shell would need it; empty for an
// HTTP server.
std::string commandLine(const ServerEntry& entry);
// Whether the server is a program whose command line the person has not agreed to.
bool needsConfirmation(const ServerEntry& entry);

}  // namespace quorix::tool_servers
