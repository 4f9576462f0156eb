#include "quorix_app/core/tool_servers/server_store.h"

#include <glib.h>

#include <memory>

#include "quorix_app/data/store/stores.h"
#include "tessel/store/secure_store.h"

namespace quorix::tool_servers {
namespace {

store::ToolStore& tools() { return store::Stores::tool(); }

// The keyring item `kind` of server `name`. The name is hashed: it also names the fallback
// file when no keyring answers, and a name may hold any character.
std::unique_ptr<tessel::store::SecureStore> secretStore(const std::string& name,
                                                        const std::string& kind) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, name.c_str(), -1);
  tessel::store::SecureStore::Options options = tessel::store::SecureStore::defaultOptions();
  options.keyName = "toolServer." + kind + "." + digest;
  options.label = "Quorix tool server " + name + " (" + kind + ")";
  g_free(digest);
  return std::make_unique<tessel::store::SecureStore>(std::move(options));
}

constexpr const char* settingsKind = "settings";
constexpr const char* tokensKind = "tokens";

}  // namespace

std::vector<ServerEntry> storedServers() {
  std::vector<ServerEntry> servers;
  for (auto& [name, stored] : tools().toolServers()) servers.push_back(fromStored(name, stored));
  return servers;
}

std::optional<ServerEntry> storedServer(const std::string& name) {
  const tessel::store::Value* stored =
      tools().box().get(std::string(store::ToolStore::kToolServerPrefix) + name);
  if (!stored) return std::nullopt;
  return fromStored(name, *stored);
}

tessel::Task<void> saveServer(ServerEntry entry) {
  co_await secretStore(entry.name, settingsKind)->writeSecret(secretsOf(entry));
  co_await tools().putToolServer(entry.name, toStored(entry));
}

namespace {

// Changes the stored settings of `server` with `change`; the keyring is left as it is.
template <class Change>
tessel::Task<void> changeStored(std::string server, Change change) {
  std::optional<ServerEntry> entry = storedServer(server);
  if (!entry) co_return;
  change(*entry);
  co_await tools().putToolServer(server, toStored(*entry));
}

}  // namespace

tessel::Task<void> setToolChoice(std::string server, std::string tool, ToolChoice choice) {
  return changeStored(std::move(server), [tool = std::move(tool), choice](ServerEntry& entry) {
    entry.toolChoices[tool] = choice;
  });
}

tessel::Task<void> confirmCommand(std::string server, std::string shown) {
  return changeStored(std::move(server), [shown = std::move(shown)](ServerEntry& entry) {
    if (commandLine(entry) == shown) entry.confirmedCommand = shown;
  });
}

tessel::Task<void> setEnabled(std::string server, bool enabled) {
  return changeStored(std::move(server),
                      [enabled](ServerEntry& entry) { entry.enabled = enabled; });
}

tessel::Task<void> removeServer(std::string name) {
  // The secrets first: a server that stays listed can be removed again, while secrets left
  // behind would stay in the keyring unseen.
  co_await secretStore(name, settingsKind)->removeSecret();
  co_await secretStore(name, tokensKind)->removeSecret();
  co_await tools().removeToolServer(name);
}

tessel::Task<ServerEntry> withSecrets(ServerEntry entry) {
  const std::optional<std::string> secrets =
      co_await secretStore(entry.name, settingsKind)->readSecret();
  if (secrets) applySecrets(entry, *secrets);
  co_return entry;
}

tessel::Task<std::optional<std::string>> loadTokens(std::string name) {
  co_return co_await secretStore(name, tokensKind)->readSecret();
}

tessel::Task<void> saveTokens(std::string name, std::string tokens) {
  co_await secretStore(name, tokensKind)->writeSecret(std::move(tokens));
}

}  // namespace quorix::tool_servers
