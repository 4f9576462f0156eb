#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::mcp {

// A server the client starts as a child process and speaks to over its standard streams.
struct StdioEndpoint {
  std::string command;
  std::vector<std::string> args;
  // Added to the app's own environment.
  std::map<std::string, std::string> environment;
  // Empty: the app's working folder.
  std::string workingFolder;

  friend bool operator==(const StdioEndpoint&, const StdioEndpoint&) = default;
};

// A server reached over HTTP; the client falls back to the older event-stream transport when
// the server refuses the newer one.
struct HttpEndpoint {
  std::string url;
  std::map<std::string, std::string> headers;
  // Used when the server's sign-in has no client registration; empty: register.
  std::string clientId;
  std::string clientSecret;

  friend bool operator==(const HttpEndpoint&, const HttpEndpoint&) = default;
};

using Endpoint = std::variant<StdioEndpoint, HttpEndpoint>;

struct Tool {
  std::string name;
  std::string title;
  std::string description;
  tessel::store::Value inputSchema;
};

struct Progress {
  double progress = 0;
  std::optional<double> total;
  std::string message;
};

// One item of a tool's result.
struct Content {
  enum class Kind { text, image, audio, resourceLink, resource };
  Kind kind = Kind::text;
  // text: the text; resource: its text when it has one.
  std::string text;
  std::string mimeType;
  // resourceLink and resource: where it lives and what it is called.
  std::string uri;
  std::string name;
  // image, audio and binary resources: the decoded bytes.
  std::string data;
};

struct CallResult {
  std::vector<Content> content;
  std::optional<tessel::store::Value> structured;
  // The tool ran and failed; the content says why, and the model may go on.
  bool isError = false;
};

struct ElicitationRequest {
  std::string message;
  tessel::store::Value requestedSchema;
};

struct ElicitationAnswer {
  enum class Action { accept, decline, cancel };
  Action action = Action::cancel;
  // A map of the fields the person filled in; only for accept. Fields left out get the
  // schema's defaults before they are sent.
  tessel::store::Value content;
};

// What the client needs from the app; each may be left empty.
struct ClientHooks {
  // Server stderr lines and log notifications.
  std::function<void(std::string)> log;
  // After the tool list was fetched again because the server said it changed.
  std::function<void()> toolsChanged;
  // The server ended or the link broke; the client is of no further use. Called at most
  // once, on a turn of its own, never while the client is destroyed.
  std::function<void(std::string reason)> lost;
  // Empty: the client does not offer elicitation.
  std::function<tessel::Task<ElicitationAnswer>(ElicitationRequest)> elicit;
  // Sign-in: open `authorizationUrl` in the browser and resolve with the redirect URL it came
  // back to (with code and state). Empty: servers that need sign-in fail to connect.
  std::function<tessel::Task<std::string>(std::string authorizationUrl)> authorize;
  // The redirect URL the authorization server sends the browser back to.
  std::string redirectUrl = "quorix://oauth/callback";
  // The tokens to start with and where new ones go (keyring); opaque JSON.
  std::function<std::optional<std::string>()> loadTokens;
  std::function<void(std::string)> saveTokens;
};

class Client {
 public:
  // Starts or reaches the server and completes initialize; throws tessel::Error with a plain
  // message (what failed, what to do) when it cannot.
  static tessel::Task<std::unique_ptr<Client>> connect(Endpoint endpoint, ClientHooks hooks);
  // Ends the child or closes the session.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string& serverName() const;
  const std::vector<Tool>& tools() const;

  // Cancelled through `cancelled` (tells the server, ends with CancelledError); past
  // `timeLimit` the same, with a plain time-out error. `onProgress` may be empty. A call still
  // waiting when the client goes ends with an error on a later turn.
  tessel::Task<CallResult> callTool(std::string name, tessel::store::Value arguments,
                                    std::function<void(Progress)> onProgress,
                                    GCancellable* cancelled, std::chrono::seconds timeLimit);

  // Whether the server still answers; throws when it does not.
  tessel::Task<void> ping();

  struct Session;

 private:
  explicit Client(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace quorix::mcp
