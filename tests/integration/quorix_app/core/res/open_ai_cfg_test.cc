/*
 * Exercises the current-profile holder against a fake OpenAI-style service: selecting profiles,
 * fetching and caching their model lists, persisting the selection, and matching the model name
 * against the stored tool pattern. profile() builds a profile whose key is sk-<id>.
 * selectAndWaitForModels() selects it and blocks until the models value notifies, and
 * modelRequests() counts hits on /v1/models. The tests share the process-wide OpenAICfg state and
 * stores, so each selects its own profile before asserting.
 */
#include "quorix_app/core/res/open_ai_cfg.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_model_service.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/log/logger.h"

namespace quorix::res {
namespace {

using chat::ChatConfig;
using tessel::runUntil;
using tessel::testing::FakeModelService;

// Wraps a JSON array of entries in the list envelope the models endpoint returns, e.g.
// [{"id":"a"}] becomes {"object":"list","data":[{"id":"a"}]}.
FakeModelService::Reply modelList(const std::string& idsJson) {
  return {200, R"({"object":"list","data":)" + idsJson + "}"};
}

ChatConfig profile(const std::string& id, const std::string& url) {
  return ChatConfig::defaults().copyWith({.id = id, .url = url, .key = "sk-" + id, .name = id});
}

// Selecting a profile with another key or address fetches its models; wait for that.
void selectAndWaitForModels(const ChatConfig& config) {
  bool updated = false;
  // The listener captures a local by reference, so it is removed before returning to keep later
  // notifications from reaching a dead variable.
  const auto listener = tessel::RNode::listener([&] { updated = true; });
  OpenAICfg::models().addListener(listener);
  OpenAICfg::setTo(config);
  tessel::testing::waitUntil([&] { return updated; });
  OpenAICfg::models().removeListener(listener);
}

size_t modelRequests(const FakeModelService& service) {
  size_t count = 0;
  // Adds one per matching path, since the bool converts to 0 or 1.
  for (const auto& request : service.requests()) count += request.path == "/v1/models";
  return count;
}

TEST(OpenAICfg, TheDefaultProfileWithoutAKeyFetchesNothing) {
  OpenAICfg::switchToDefault();
  // Seeds a value so the test can see that a refused fetch leaves it untouched.
  OpenAICfg::models().setValue({"kept"});
  // Without a key, updateModels reports false and the list is not replaced.
  EXPECT_FALSE(runUntil(OpenAICfg::updateModels()));
  EXPECT_EQ(OpenAICfg::models().value(), std::vector<std::string>{"kept"});
  // The default profile's url is the bare build origin here, unlike the stored default that the
  // migration gives /v1.
  EXPECT_EQ(OpenAICfg::current().url, build_settings::openaiOrigin);
}

TEST(OpenAICfg, ModelListsAreCachedPerProfileForFiveMinutes) {
  FakeModelService service;
  // Three replies are served in queue order; the first has a non-string id 7, which the parsed
  // list drops, so profile a yields gpt-4o and o1-mini.
  service.enqueue("/models", modelList(R"([{"id":"gpt-4o"},{"id":7},{"id":"o1-mini"}])"));
  service.enqueue("/models", modelList(R"([{"id":"deepseek-chat"}])"));
  service.enqueue("/models", modelList(R"([{"id":"gpt-4o"}])"));

  selectAndWaitForModels(profile("a", service.baseUrl()));
  EXPECT_EQ(OpenAICfg::models().value(), (std::vector<std::string>{"gpt-4o", "o1-mini"}));
  // The profile's key is sent as a bearer token.
  EXPECT_EQ(service.requests().back().headers.at("authorization"), "Bearer sk-a");

  selectAndWaitForModels(profile("b", service.baseUrl()));
  EXPECT_EQ(OpenAICfg::models().value(), std::vector<std::string>{"deepseek-chat"});

  selectAndWaitForModels(profile("a", service.baseUrl()));
  EXPECT_EQ(OpenAICfg::models().value(), (std::vector<std::string>{"gpt-4o", "o1-mini"}));
  // Only two requests so far, because a's list came from the cache when a was selected again.
  EXPECT_EQ(modelRequests(service), 2u) << "switching back reuses the list";

  // The second argument forces a fetch past the cache, and true means a new list was fetched and
  // applied.
  EXPECT_TRUE(runUntil(OpenAICfg::updateModels(false, true)));
  EXPECT_EQ(OpenAICfg::models().value(), std::vector<std::string>{"gpt-4o"});
  EXPECT_EQ(modelRequests(service), 3u) << "a forced refresh asks again";
}

TEST(OpenAICfg, AFailedFetchEmptiesTheListOnlyAfterAUrlChange) {
  FakeModelService service;
  // Queues a good list, then a 401 error and a 200 reply that is HTML rather than JSON, so both
  // later fetches fail.
  service.enqueue("/models", modelList(R"([{"id":"old"}])"));
  service.enqueue("/models", {401, R"({"error":{"message":"bad key"}})"});
  service.enqueue("/models", {200, "<html>not json</html>", "text/html"});
  selectAndWaitForModels(profile("c", service.baseUrl()));

  // The forced fetch hits the 401; with the first argument false, the previous list is kept.
  EXPECT_FALSE(runUntil(OpenAICfg::updateModels(false, true)));
  EXPECT_EQ(OpenAICfg::models().value(), std::vector<std::string>{"old"});
  // This fetch hits the HTML reply; with the first argument true, the failure clears the list.
  EXPECT_FALSE(runUntil(OpenAICfg::updateModels(true, true)));
  EXPECT_TRUE(OpenAICfg::models().value().empty());
}

TEST(OpenAICfg, SetToStoresAndSelectsTheProfile) {
  std::vector<std::string> logged;
  // Collects every log message while the subscription lives, to check that selecting logs the
  // profile id.
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { logged.push_back(record.message); });
  OpenAICfg::setTo(profile("d", "http://127.0.0.1:9/v1"));

  // The selected id is persisted, and the stored profile equals the in-memory one.
  EXPECT_EQ(store::Stores::config().profileId().fetch(), "d");
  EXPECT_EQ(store::Stores::config().fetch("d"), OpenAICfg::current());
  EXPECT_NE(std::find(logged.begin(), logged.end(), "Profile [d]"), logged.end());
  // Reselecting without an argument keeps d as the current profile.
  OpenAICfg::setToId();
  EXPECT_EQ(OpenAICfg::current().id, "d");
}

TEST(OpenAICfg, ToolCompatibilityFollowsTheStoredPattern) {
  // Each case rewrites the current profile's model and then asks the predicate, so the check uses
  // whatever pattern is stored at that moment.
  const auto compatible = [](const std::string& model) {
    OpenAICfg::setTo(OpenAICfg::current().copyWith({.model = model}));
    return OpenAICfg::isToolCompatible();
  };
  const struct {
    const char* model;
    bool expected;
  } cases[] = {{"gpt-4o-2024-08-06", true}, {"deepseek-reasoner", true}, {"gpt-4o-mini", true},
               {"GPT-4O", false},           {"o1-mini", false},          {"", false}};
  for (const auto& c : cases) EXPECT_EQ(compatible(c.model), c.expected) << c.model;

  auto toolsRegExp = store::Stores::tool().toolsRegExp();
  runUntil(toolsRegExp.put("^o1"));
  EXPECT_TRUE(compatible("o1-mini")) << "a new pattern applies at once";

  int warnings = 0;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { warnings += record.level.name == "WARNING"; });
  // An unparsable pattern makes the check false and logs exactly one warning.
  runUntil(toolsRegExp.put("(unclosed"));
  EXPECT_FALSE(compatible("o1-mini"));
  EXPECT_EQ(warnings, 1);

  // A nested quantifier run over 40 a's followed by ! backtracks heavily; the check is expected to
  // give up and report false rather than hang.
  runUntil(toolsRegExp.put("(a+)+$"));
  EXPECT_FALSE(compatible(std::string(40, 'a') + "!")) << "a runaway pattern gives up";
  // Removes the stored pattern so later tests do not see it.
  runUntil(store::Stores::tool().box().remove("toolsRegExp"));
}

}  // namespace
}  // namespace quorix::res
