/*
 * Asks the current profile's service for its remaining credit and publishes the result through a
 * shared state node. refresh() first sets loading. It then picks a provider by matching the
 * profile URL against endpoints(), runs that provider's query, and stores the text. On a library
 * error it clears the balance and logs the failure. Each provider helper turns its JSON reply into
 * one display string and throws on anything unexpected.
 */
#include "quorix_app/core/chat/api_balance.h"

#include <cstdio>

#include "build_settings.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "tessel/http/http_client.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/utils/strings.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Value;

// A reply not marked as JSON fails with its status and body, for example "Balance reply 401: "
// followed by the body text.
Value jsonBody(const tessel::http::Response& response) {
  if (!response.isJson) {
    throw tessel::Error("Balance reply " + std::to_string(response.status) + ": " + response.body);
  }
  return tessel::json::parse(response.body);
}

// A number or text of the reply as the user reads it.
std::string asText(const Value& value) {
  // Text passes through as it is. Numbers are written as JSON text, so 12.5 shows as 12.5, and
  // anything else throws.
  if (const auto* text = value.tryAs<std::string>()) return *text;
  if (value.is<int64_t>() || value.is<double>()) return tessel::json::write(value);
  throw tessel::Error("Unexpected balance value " + tessel::json::write(value));
}

// A missing or null member counts as 0, so a figure is still shown when a field is absent. A
// member of any other non-number type throws.
double numberOr0(const Value& body, std::string_view key) {
  const Value* value = body.find(key);
  if (!value || value->isNull()) return 0;
  if (const auto* integer = value->tryAs<int64_t>()) return static_cast<double>(*integer);
  if (const auto* real = value->tryAs<double>()) return *real;
  throw tessel::Error(std::string(key) + " is not a number");
}

Task<std::string> deepseekBalance(std::string key) {
  const auto response = co_await tessel::http::myDio().send(
      {.url = ApiBalance::endpoints().deepseekOrigin + "/user/balance",
       .headers = {{"Authorization", "Bearer " + key}}});
  const Value body = jsonBody(response);
  const Value* infos = body.find("balance_infos");
  if (!infos || !infos->is<List>()) throw tessel::Error("No balance_infos in the balance reply");
  std::vector<std::string> entries;
  // Each entry becomes "total currency", and entries are joined with " | ", as in "10.00 CNY |
  // 2.00 USD". An entry lacking either member fails the whole reply.
  for (const Value& info : infos->as<List>()) {
    const Value* total = info.find("total_balance");
    const Value* currency = info.find("currency");
    if (!total || !currency) throw tessel::Error("Incomplete balance entry");
    entries.push_back(asText(*total) + " " + asText(*currency));
  }
  co_return tessel::join(entries, " | ");
}

Task<std::string> chatAnywhereBalance(std::string url, std::string key) {
  const auto response = co_await tessel::http::myDio().send(
      {.method = "POST", .url = url + "/v1/query/balance", .headers = {{"Authorization", key}}});
  const Value body = jsonBody(response);
  // The remaining credit is total minus used, to two decimals. A total of 5 and used of 1.25 give
  // "3.75".
  char text[64];
  std::snprintf(text, sizeof text, "%.2f",
                numberOr0(body, "balanceTotal") - numberOr0(body, "balanceUsed"));
  co_return std::string(text);
}

}  // namespace

BalanceEndpoints& ApiBalance::endpoints() {
  // Built once from the build settings. The returned reference lets the addresses be overwritten
  // before use.
  static BalanceEndpoints instance{build_settings::deepseekOrigin,
                                   build_settings::chatAnywherePrefix};
  return instance;
}

tessel::VNode<ApiBalanceState>& ApiBalance::balance() {
  static tessel::VNode<ApiBalanceState> instance({});
  return instance;
}

// Matching is by prefix of the profile URL, with deepseek checked first. A URL matching neither
// has no balance.
std::optional<ApiBalanceProvider> ApiBalance::fromEndpoint(const std::string& url) {
  if (url.starts_with(endpoints().deepseekOrigin)) return ApiBalanceProvider::deepseek;
  if (url.starts_with(endpoints().chatAnywherePrefix)) return ApiBalanceProvider::chatanywhere;
  return std::nullopt;
}

Task<std::string> ApiBalance::refresh(ApiBalanceProvider provider) {
  const ChatConfig& profile = res::OpenAICfg::current();
  switch (provider) {
    case ApiBalanceProvider::deepseek:
      co_return co_await deepseekBalance(profile.key);
    case ApiBalanceProvider::chatanywhere:
      co_return co_await chatAnywhereBalance(profile.url, profile.key);
  }
  throw tessel::Error("Unknown balance provider");
}

Task<void> ApiBalance::refresh() {
  // Loading is set before the lookup. When there is no provider, loading ends with no balance.
  balance().setValue({.loading = true});
  const auto provider = fromEndpoint(res::OpenAICfg::current().url);
  if (!provider) {
    balance().setValue({.loading = false});
    co_return;
  }
  try {
    std::string text = co_await refresh(*provider);
    balance().setValue({.loading = false, .balance = std::move(text)});
  } catch (const tessel::Error&) {
    balance().setValue({.loading = false});
    tessel::Loggers::app().warning("Refresh balance", std::current_exception());
  }
}

}  // namespace quorix::chat
