/*
 * Tests ApiBalance against a LoopbackServer that stands in for two balance providers; the fixture
 * swaps their endpoint bases in and restores them afterwards. balanceFor sets the chat config's
 * url and key, awaits a refresh and returns the balance text shown. The handlers record each
 * request's method, path and Authorization header in seen, so tests can check what was asked and
 * how.
 */
#include "quorix_app/core/chat/api_balance.h"

#include <gtest/gtest.h>

#include "quorix_app/core/res/open_ai_cfg.h"
#include "support/loopback_server.h"
#include "tessel/async/run_until.h"
#include "tessel/log/logger.h"

namespace quorix::chat {
namespace {

using tessel::runUntil;
using tessel::testing::LoopbackServer;

class ApiBalanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The endpoints are global, so they are saved here and restored in TearDown.
    saved = ApiBalance::endpoints();
    ApiBalance::endpoints() = {server.url("/ds"), server.url("/ca")};
    // Status and body come from fixture fields, so a test can switch this provider to a failure.
    server.handle("/ds/user/balance", [this](SoupServerMessage* message) {
      seen.push_back(std::string("GET /ds/user/balance ") +
                     LoopbackServer::requestHeader(message, "Authorization"));
      LoopbackServer::reply(message, deepseekStatus, deepseekBody, "application/json");
    });
    // Registered on the "/ca" prefix and recording the full path, because the client appends its
    // path to whatever url is configured.
    server.handle("/ca", [this](SoupServerMessage* message) {
      seen.push_back(std::string(soup_server_message_get_method(message)) + " " +
                     g_uri_get_path(soup_server_message_get_uri(message)) + " " +
                     LoopbackServer::requestHeader(message, "Authorization"));
      LoopbackServer::reply(message, 200, R"({"balanceTotal":10,"balanceUsed":8.5})",
                            "application/json");
    });
  }
  void TearDown() override { ApiBalance::endpoints() = saved; }

  std::optional<std::string> balanceFor(const std::string& url) {
    // The configured url decides which provider, if any, is asked. The key is the same in every
    // case.
    res::OpenAICfg::vn().setValue(ChatConfig::defaults().copyWith({.url = url, .key = "sk-b"}));
    runUntil(ApiBalance::refresh());
    EXPECT_FALSE(ApiBalance::balance().value().loading);
    return ApiBalance::balance().value().balance;
  }

  LoopbackServer server;
  BalanceEndpoints saved;
  std::vector<std::string> seen;
  int deepseekStatus = 200;
  std::string deepseekBody =
      R"({"is_available":true,"balance_infos":[{"currency":"CNY","total_balance":"110.00"},)"
      R"({"currency":"USD","total_balance":"1.50"}]})";
};

TEST_F(ApiBalanceTest, ReadsEachProvidersReply) {
  // Each balance entry is shown as amount and currency, joined by " | ".
  EXPECT_EQ(balanceFor(server.url("/ds")), "110.00 CNY | 1.50 USD");
  // The reply gives a total of 10 and 8.5 used; 10 − 8.5 = 1.5, shown as "1.50". The path repeats
  // "/v1" because the configured url already ends with it, and this provider gets the key without
  // "Bearer".
  EXPECT_EQ(balanceFor(server.url("/ca.tech/v1")), "1.50");
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /ds/user/balance Bearer sk-b",
                                            "POST /ca.tech/v1/v1/query/balance sk-b"}));
}

TEST_F(ApiBalanceTest, OtherServicesAndFailuresShowNoBalance) {
  // A url matching neither provider sends no request and shows no balance.
  EXPECT_EQ(balanceFor("https://api.openai.com"), std::nullopt);
  EXPECT_TRUE(seen.empty());

  deepseekStatus = 401;
  deepseekBody = R"({"error":{"message":"Authentication Fails"}})";
  std::vector<std::string> warnings;
  // The subscription collects log records for as long as it stays in scope.
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& r) { warnings.push_back(r.message); });
  EXPECT_EQ(balanceFor(server.url("/ds")), std::nullopt);
  // The 401 reply shows no balance and leaves exactly one log record.
  EXPECT_EQ(warnings, std::vector<std::string>{"Refresh balance"});
}

}  // namespace
}  // namespace quorix::chat
