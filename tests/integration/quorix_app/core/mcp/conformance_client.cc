// Runs the tool-server client the way the protocol suite drives a client: the server's address
// as the last argument, the scenario and its context in the environment. Connects, answers
// elicitation by accepting the defaults, signs in by following the authorization redirect,
// and calls every tool once. Exits non-zero with the error when any step fails.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "quorix_app/core/mcp/mcp_client.h"
#include "tessel/async/run_until.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/json/json.h"

namespace {

using quorix::mcp::ElicitationAnswer;
using quorix::mcp::ElicitationRequest;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

// The browser's part of signing in: the authorization server answers at once with a redirect
// to our address, which carries the code.
tessel::Task<std::string> followToRedirect(std::string authorizationUrl) {
  static tessel::http::HttpClient browser;
  tessel::http::Request request;
  request.url = std::move(authorizationUrl);
  request.followRedirects = false;
  const auto response = co_await browser.send(std::move(request));
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Location") == 0) co_return value;
  }
  throw tessel::Error("The authorization server did not redirect (HTTP " +
                      std::to_string(response.status) + ")");
}

tessel::Task<ElicitationAnswer> acceptDefaults(ElicitationRequest) {
  co_return ElicitationAnswer{ElicitationAnswer::Action::accept, Map{}};
}

// Arguments that fit a tool's input schema: a number or a word for each required field.
Value argumentsFor(const Value& schema) {
  Map arguments;
  const Value* properties = schema.find("properties");
  const Value* required = schema.find("required");
  if (!properties || !required || !required->is<List>()) return arguments;
  for (const Value& name : required->as<List>()) {
    const auto* field = name.tryAs<std::string>();
    const Value* property = field ? properties->find(*field) : nullptr;
    if (!property) continue;
    const Value* type = property->find("type");
    const bool numeric =
        type && type->is<std::string>() &&
        (type->as<std::string>() == "number" || type->as<std::string>() == "integer");
    arguments.emplace_back(*field, numeric ? Value(1) : Value("test"));
  }
  return arguments;
}

std::string contextText(const Value& context, const char* key) {
  const Value* value = context.find(key);
  return value && value->is<std::string>() ? value->as<std::string>() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <server-url>\n";
    return 2;
  }
  quorix::mcp::HttpEndpoint endpoint{argv[argc - 1], {}, {}, {}};
  if (const char* given = std::getenv("MCP_CONFORMANCE_CONTEXT")) {
    const Value context = tessel::json::parse(given);
    endpoint.clientId = contextText(context, "client_id");
    endpoint.clientSecret = contextText(context, "client_secret");
  }
  quorix::mcp::ClientHooks hooks;
  hooks.log = [](std::string line) { std::cerr << line << '\n'; };
  hooks.elicit = &acceptDefaults;
  hooks.authorize = &followToRedirect;
  hooks.redirectUrl = "http://localhost:3000/callback";
  try {
    auto client =
        tessel::runUntil(quorix::mcp::Client::connect(endpoint, hooks), std::chrono::seconds(30));
    std::cout << "connected to " << client->serverName() << '\n';
    for (const auto& tool : client->tools()) {
      const auto result =
          tessel::runUntil(client->callTool(tool.name, argumentsFor(tool.inputSchema), {}, nullptr,
                                            std::chrono::seconds(20)),
                           std::chrono::seconds(30));
      std::cout << tool.name << (result.isError ? " failed:" : ":");
      for (const auto& item : result.content) std::cout << ' ' << item.text;
      std::cout << '\n';
    }
  } catch (const std::exception& failed) {
    std::cerr << failed.what() << '\n';
    return 1;
  }
  return 0;
}
