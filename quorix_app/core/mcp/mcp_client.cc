/*
 * Connects to a tool server and wraps its JSON-RPC session. connect builds a transport for the
 * endpoint; Session::start registers handlers on an RpcPeer, opens it, runs the initialize
 * handshake and lists the tools if the server offers them. For an HTTP endpoint the streamable
 * transport goes first; if its first POST is refused with NotStreamableHttp, a fresh Session and
 * SignIn are built over the older event-stream transport. A connected Client answers serverName
 * and tools from its session and sends tool calls and pings through the peer, while a list-change
 * notification refetches the tools in the background.
 */
#include "quorix_app/core/mcp/mcp_client.h"

#include <algorithm>
#include <array>
#include <set>

#include "build_settings.h"
#include "quorix_app/core/mcp/elicitation.h"
#include "quorix_app/core/mcp/http_transport.h"
#include "quorix_app/core/mcp/json_fields.h"
#include "quorix_app/core/mcp/legacy_sse_transport.h"
#include "quorix_app/core/mcp/rpc_peer.h"
#include "quorix_app/core/mcp/sign_in.h"
#include "quorix_app/core/mcp/stdio_transport.h"
#include "quorix_app/core/mcp/task_group.h"
#include "quorix_app/core/mcp/tool_results.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"

namespace quorix::mcp {

using tessel::store::Map;

namespace {

// The newest revision first; the server picks the one it answers with.
constexpr std::array<std::string_view, 3> knownRevisions{"2025-11-25", "2025-06-18", "2025-03-26"};
// The limit for the initialize request and for each tools/list page.
constexpr std::chrono::seconds setupTimeLimit{60};

Progress progressOf(const Value& params) {
  // A missing progress reads as 0; the total stays unset when absent.
  return {numberAt(params, "progress").value_or(0), numberAt(params, "total"),
          textAt(params, "message")};
}

std::string logLineOf(const Value& params) {
  const std::string level = textAt(params, "level");
  const std::string logger = textAt(params, "logger");
  const Value* data = params.find("data");
  const std::string* text = data ? data->tryAs<std::string>() : nullptr;
  // E.g. level "error", logger "db" and data {"x":1} give "[error] db: {"x":1}"; text data is
  // written as it stands, and no level reads as "[info] ".
  std::string line = "[" + (level.empty() ? std::string("info") : level) + "] ";
  if (!logger.empty()) line += logger + ": ";
  return line + (text ? *text : data ? tessel::json::write(*data) : std::string());
}

RequestOptions setupOptions() {
  RequestOptions options;
  options.timeLimit = setupTimeLimit;
  return options;
}

}  // namespace

struct Client::Session {
  explicit Session(ClientHooks givenHooks) : hooks(std::move(givenHooks)) {}

  tessel::Task<void> start(std::unique_ptr<Transport> transport);
  tessel::Task<void> initialize();
  tessel::Task<void> listTools();
  tessel::Task<void> relistTools();
  tessel::Task<Value> elicit(Value params);

  ClientHooks hooks;
  std::unique_ptr<RpcPeer> peer;
  std::string serverName;
  std::vector<Tool> tools;
  std::unique_ptr<SignIn> signIn;
  // Ended before the peer, whose requests they wait on.
  TaskGroup work;
};

tessel::Task<void> Client::Session::start(std::unique_ptr<Transport> transport) {
  peer = std::make_unique<RpcPeer>(std::move(transport), hooks.log);
  // A ping is answered with an empty object.
  peer->onRequest("ping", [](Value) -> tessel::Task<Value> { co_return Value(Map{}); });
  // Elicitation is handled, and below advertised, only when the hooks provide it.
  if (hooks.elicit) {
    peer->onRequest("elicitation/create",
                    [this](Value params) { return elicit(std::move(params)); });
  }
  peer->onNotification("notifications/tools/list_changed",
                       [this](const Value&) { work.start(relistTools()); });
  peer->onNotification("notifications/message", [this](const Value& params) {
    if (hooks.log) hooks.log(logLineOf(params));
  });
  peer->onClosed([this](std::string reason) {
    if (hooks.lost) hooks.lost(std::move(reason));
  });
  // The handlers are set before open, so messages that arrive during the handshake find them.
  co_await peer->open();
  co_await initialize();
}

tessel::Task<void> Client::Session::initialize() {
  Map capabilities;
  if (hooks.elicit) capabilities.emplace_back("elicitation", Map{{"form", Map{}}});
  // Asks for the newest revision; the server answers with the one it picks.
  const Value result = co_await peer->request(
      "initialize",
      Map{{"protocolVersion", std::string(knownRevisions.front())},
          {"capabilities", std::move(capabilities)},
          {"clientInfo", Map{{"name", "quorix"},
                             {"title", "Quorix"},
                             {"version", std::to_string(build_settings::buildNumber)}}}},
      setupOptions());
  const std::string revision = textAt(result, "protocolVersion");
  // A revision outside knownRevisions ends the connection, an empty one as well when the server
  // names none.
  if (std::find(knownRevisions.begin(), knownRevisions.end(), revision) == knownRevisions.end()) {
    throw tessel::Error("The tool server speaks protocol revision \"" + revision +
                        "\", which Quorix does not support. Update the server or Quorix.");
  }
  const Value* info = result.find("serverInfo");
  serverName = info ? textAt(*info, "name") : std::string();
  co_await peer->notify("notifications/initialized", Value());
  // After the notification, so the HTTP transport opens its GET stream only once the handshake is
  // done and sends the agreed revision as a header.
  peer->transport().initialized(revision);
  const Value* offered = result.find("capabilities");
  // A server without the tools capability leaves the list empty.
  if (offered && offered->find("tools")) co_await listTools();
}

tessel::Task<void> Client::Session::listTools() {
  std::vector<Tool> listed;
  std::set<std::string> cursorsSeen;
  Value params;
  while (true) {
    const Value page = co_await peer->request("tools/list", params, setupOptions());
    auto tools = toolsOf(page);
    std::move(tools.begin(), tools.end(), std::back_inserter(listed));
    const std::string cursor = textAt(page, "nextCursor");
    // A server that hands back a cursor it gave before would keep the list going for ever.
    if (cursor.empty() || !cursorsSeen.insert(cursor).second) break;
    params = Map{{"cursor", cursor}};
  }
  // The list is replaced only after every page arrived; a failed page leaves the previous list.
  tools = std::move(listed);
}

tessel::Task<void> Client::Session::relistTools() {
  try {
    co_await listTools();
  } catch (const tessel::Error& failed) {
    // A failed refetch is only logged, and toolsChanged is not called.
    if (hooks.log) hooks.log("Could not fetch the changed tool list: " + failed.message());
    co_return;
  }
  if (hooks.toolsChanged) hooks.toolsChanged();
}

tessel::Task<Value> Client::Session::elicit(Value params) {
  const std::string mode = textAt(params, "mode");
  // An absent mode counts as form.
  if (!mode.empty() && mode != "form") {
    throw RpcError(-32602, "Only form elicitation is supported.");
  }
  const Value* schema = params.find("requestedSchema");
  // A missing schema becomes a null Value, so elicitationResult adds no defaults.
  ElicitationRequest request{textAt(params, "message"), schema ? *schema : Value()};
  const ElicitationAnswer answer = co_await hooks.elicit(request);
  co_return elicitationResult(answer, request.requestedSchema);
}

Client::Client(std::unique_ptr<Session> session) : session_(std::move(session)) {}
Client::~Client() = default;

tessel::Task<std::unique_ptr<Client>> Client::connect(Endpoint endpoint, ClientHooks hooks) {
  // The hooks are copied here, so a second Session for the older transport can still be given
  // them.
  auto session = std::make_unique<Session>(hooks);
  if (auto* stdio = std::get_if<StdioEndpoint>(&endpoint)) {
    co_await session->start(std::make_unique<StdioTransport>(std::move(*stdio)));
    co_return std::unique_ptr<Client>(new Client(std::move(session)));
  }
  const auto& http = std::get<HttpEndpoint>(endpoint);
  session->signIn = std::make_unique<SignIn>(http, session->hooks);
  bool olderTransport = false;
  try {
    co_await session->start(std::make_unique<HttpTransport>(http, session->signIn.get()));
  } catch (const NotStreamableHttp&) {
    olderTransport = true;
  }
  if (olderTransport) {
    // A fresh Session, so no handler or peer of the failed attempt remains; the old session and
    // its SignIn are destroyed here.
    session = std::make_unique<Session>(std::move(hooks));
    session->signIn = std::make_unique<SignIn>(http, session->hooks);
    co_await session->start(std::make_unique<LegacySseTransport>(http, session->signIn.get()));
  }
  co_return std::unique_ptr<Client>(new Client(std::move(session)));
}

const std::string& Client::serverName() const { return session_->serverName; }
const std::vector<Tool>& Client::tools() const { return session_->tools; }

tessel::Task<CallResult> Client::callTool(std::string name, Value arguments,
                                          std::function<void(Progress)> onProgress,
                                          GCancellable* cancelled, std::chrono::seconds timeLimit) {
  RequestOptions options;
  options.cancelled = cancelled;
  options.timeLimit = timeLimit;
  // E.g. "search" with 30 s gives: The tool "search" did not finish within 30 s.
  options.timeoutText = "The tool \"" + name + "\" did not finish within " +
                        std::to_string(timeLimit.count()) + " s.";
  if (onProgress) {
    options.onProgress = [onProgress](const Value& params) { onProgress(progressOf(params)); };
  }
  const Value result = co_await session_->peer->request(
      "tools/call",
      Map{{"name", std::move(name)}, {"arguments", arguments.isNull() ? Value(Map{}) : arguments}},
      std::move(options));
  co_return callResultOf(result);
}

tessel::Task<void> Client::ping() {
  RequestOptions options;
  // A ping gets 10 s before it fails.
  options.timeLimit = std::chrono::seconds(10);
  co_await session_->peer->request("ping", Value(), std::move(options));
}

}  // namespace quorix::mcp
