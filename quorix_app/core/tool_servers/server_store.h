#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/tool_servers/server_entry.h"
#include "tessel/async/task.h"

// The tool servers the person set up: kept with the tool settings, which sync and go into
// backups, while their secret values and sign-in tokens stay in the keyring.
namespace quorix::tool_servers {

// The stored servers in name order, their secret values left empty.
std::vector<ServerEntry> storedServers();
std::optional<ServerEntry> storedServer(const std::string& name);

// Keeps `entry`: its secret values go to the keyring before the rest is stored, so that a
// server started on the change finds them.
tessel::Task<void> saveServer(ServerEntry entry);
// Keeps what the person chose for one of the server's tools; its other settings stay.
tessel::Task<void> setToolChoice(std::string server, std::string tool, ToolChoice choice);
// Keeps that the person agreed to run the command line `shown`; nothing when the server's
// command changed meanwhile.
tessel::Task<void> confirmCommand(std::string server, std::string shown);
// Switches the server on or off.
tessel::Task<void> setEnabled(std::string server, bool enabled);
// Forgets the server with its secrets and tokens; the server leaves the list last.
tessel::Task<void> removeServer(std::string name);
// `entry` with the secret values the keyring holds for it.
tessel::Task<ServerEntry> withSecrets(ServerEntry entry);

// The server's sign-in tokens, as the client hands them over.
tessel::Task<std::optional<std::string>> loadTokens(std::string name);
tessel::Task<void> saveTokens(std::string name, std::string tokens);

}  // namespace quorix::tool_servers
