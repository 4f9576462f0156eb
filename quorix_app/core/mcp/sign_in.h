#pragma once

#include <optional>
#include <string>

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/mcp/shared_attempt.h"
#include "tessel/http/http_client.h"

namespace quorix::mcp {

// Sign-in to a tool server that asks for it: where to sign in is found from the server's
// metadata, the person signs in in the browser (code flow with PKCE), and the tokens are
// refreshed and kept through the app's hooks.
class SignIn {
 public:
  SignIn(HttpEndpoint endpoint, const ClientHooks& hooks);
  ~SignIn();
  SignIn(const SignIn&) = delete;
  SignIn& operator=(const SignIn&) = delete;

  // Adds the access token, when there is one, to a request to the server.
  void authorize(tessel::http::Request& request) const;
  // Whether the server refused for want of a token, or of a wider one.
  bool needsSignIn(const tessel::http::ResponseStream& response) const;
  // Gets a token that answers `refused`: by refresh when that works, else by signing in.
  // Raises with a plain message when it cannot. While one runs, others wait for its tokens.
  tessel::Task<void> signIn(const tessel::http::ResponseStream& refused);

  struct State;

 private:
  std::unique_ptr<State> state_;
  SharedAttempt renewal_;
};

}  // namespace quorix::mcp
