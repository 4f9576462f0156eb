#include "quorix_app/core/res/open_ai_cfg.h"

#include <chrono>
#include <map>
#include <optional>

#include "build_settings.h"
#include "quorix_app/core/chat/api_balance.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/http/http_client.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/utils/regex.h"

namespace quorix::res {
namespace {

using chat::ChatConfig;
using tessel::Task;
using tessel::store::List;
using tessel::store::Value;

struct State {
  std::shared_ptr<chat::ChatCompletionsClient> client;
  chat::RetryPolicy retryPolicy;
  // What each profile's service refused, by profile and address, so a profile's new client
  // does not ask again; an edited address may lead to another service.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<chat::ServiceQuirks>> quirks;
  std::optional<tessel::Regex> toolModelPattern;
  std::unique_ptr<tessel::store::PropertyListenable<std::string>> toolsRegExp;
  tessel::RNode::Listener onToolsRegExp;
};

State& state() {
  static State instance;
  return instance;
}

void compileToolModelPattern(const std::string& pattern) {
  try {
    state().toolModelPattern.emplace(pattern);
  } catch (const tessel::Error&) {
    state().toolModelPattern.reset();
    tessel::Loggers::app().warning("Invalid toolsRegExp: no model is offered tools",
                                   std::current_exception());
  }
}

// The model lists last fetched per profile, kept for 5 minutes.
class ModelsCacher {
 public:
  static Task<std::vector<std::string>> fetch(std::string id, bool force) {
    const auto now = std::chrono::system_clock::now();
    auto& self = instance();
    if (!force) {
      const auto fetched = self.updateTime_.find(id);
      const auto cached = self.models_.find(id);
      if (fetched != self.updateTime_.end() && cached != self.models_.end() &&
          std::chrono::duration_cast<std::chrono::minutes>(now - fetched->second).count() < 5) {
        co_return cached->second;
      }
    }
    const ChatConfig& profile = OpenAICfg::current();
    const tessel::http::Response response = co_await tessel::http::myDio().send(
        {.url = profile.url + "/models", .headers = {{"Authorization", "Bearer " + profile.key}}});
    std::vector<std::string> models = modelIds(response);
    self.models_[id] = models;
    self.updateTime_[id] = now;
    co_return models;
  }

 private:
  static ModelsCacher& instance() {
    static ModelsCacher cacher;
    return cacher;
  }

  static std::vector<std::string> modelIds(const tessel::http::Response& response) {
    const List* data = nullptr;
    Value body;
    if (response.isJson) {
      body = tessel::json::parse(response.body);
      const Value* member = body.find("data");
      data = member ? member->tryAs<List>() : nullptr;
    }
    if (!data) throw tessel::Error("get models list failed");
    std::vector<std::string> ids;
    for (const Value& model : *data) {
      const Value* id = model.find("id");
      if (id && id->is<std::string>()) ids.push_back(id->as<std::string>());
    }
    return ids;
  }

  std::map<std::string, std::vector<std::string>> models_;
  std::map<std::string, std::chrono::system_clock::time_point> updateTime_;
};

ChatConfig initialProfile() {
  State& s = state();
  const auto& tools = store::Stores::tool();
  compileToolModelPattern(tools.toolsRegExp().fetch());
  s.toolsRegExp = tools.toolsRegExp().listenable();
  s.onToolsRegExp =
      tessel::RNode::listener([] { compileToolModelPattern(state().toolsRegExp->value()); });
  s.toolsRegExp->addListener(s.onToolsRegExp);

  const auto& configs = store::Stores::config();
  return configs.fetch(configs.profileId().fetch()).value_or(ChatConfig::defaults());
}

}  // namespace

tessel::VNode<ChatConfig>& OpenAICfg::vn() {
  static tessel::VNode<ChatConfig> instance(initialProfile());
  return instance;
}

tessel::VNode<std::vector<std::string>>& OpenAICfg::models() {
  static tessel::VNode<std::vector<std::string>> instance({});
  return instance;
}

std::shared_ptr<chat::ChatCompletionsClient> OpenAICfg::client() { return state().client; }

void OpenAICfg::setRetryPolicy(chat::RetryPolicy policy) { state().retryPolicy = policy; }

void OpenAICfg::apply() {
  const ChatConfig& profile = current();
  tessel::Loggers::app().info(profile.id == ChatConfig::defaultId
                                  ? "Using default profile"
                                  : "Profile [" + profile.name + "]");
  auto& quirks = state().quirks[{profile.id, profile.url}];
  if (!quirks) quirks = std::make_shared<chat::ServiceQuirks>();
  state().client = std::make_shared<chat::ChatCompletionsClient>(profile.url, profile.key,
                                                                 state().retryPolicy, quirks);
}

void OpenAICfg::setTo(ChatConfig config) {
  const ChatConfig previous = current();
  vn().setValue(config);
  apply();
  const auto& configs = store::Stores::config();
  tessel::spawn(configs.put(config));
  configs.profileId().set(config.id);
  if (config.shouldUpdateRelated(previous)) {
    tessel::spawn(updateModels(previous.url != config.url));
    tessel::spawn(chat::ApiBalance::refresh());
  }
}

void OpenAICfg::setToId() {
  const auto& configs = store::Stores::config();
  const std::string id = configs.profileId().fetch();
  auto profile = configs.fetch(id);
  if (!profile) {
    tessel::Loggers::app().warning("Profile " + id + " not found");
    return;
  }
  setTo(std::move(*profile));
}

void OpenAICfg::switchToDefault() {
  setTo(store::Stores::config()
            .fetch(std::string(ChatConfig::defaultId))
            .value_or(ChatConfig::defaults()));
}

Task<bool> OpenAICfg::updateModels(bool diffUrl, bool force) {
  const ChatConfig& profile = current();
  if (profile.url.starts_with(build_settings::openaiOrigin) && profile.key.empty()) {
    co_return false;
  }
  try {
    std::vector<std::string> fetched = co_await ModelsCacher::fetch(profile.id, force);
    models().setValue(std::move(fetched));
    co_return true;
  } catch (const tessel::CancelledError&) {
    throw;
  } catch (const tessel::Error&) {
    tessel::Loggers::app().warning("Failed to update models", std::current_exception());
  }
  if (diffUrl) models().setValue({});
  co_return false;
}

bool OpenAICfg::isToolCompatible() {
  const std::string& model = current().model;
  const auto& pattern = state().toolModelPattern;
  return !model.empty() && pattern && pattern->search(model);
}

}  // namespace quorix::res
