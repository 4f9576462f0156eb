/*
 * Keeps one shared state for the process: the client built for the current profile, the retry
 * policy new clients get, what each OpenAI-kind service refused, and the compiled pattern of
 * models that are offered tools. The first use of vn() loads the selected profile and starts
 * following the tool-pattern setting. setTo stores the new profile, rebuilds the client through
 * apply(), and may refresh the model list and the balance in the background. updateModels goes
 * through ModelsCacher, which reuses a list fetched for the same profile id within the last five
 * minutes. client() stays null until apply() has run once.
 */
#include "quorix_app/core/res/open_ai_cfg.h"

#include <chrono>
#include <map>
#include <optional>

#include "build_settings.h"
#include "quorix_app/core/chat/anthropic_client.h"
#include "quorix_app/core/chat/api_balance.h"
#include "quorix_app/core/chat/chat_completions_client.h"
#include "quorix_app/core/chat/ollama_client.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/utils/regex.h"

namespace quorix::res {
namespace {

using chat::ChatConfig;
using tessel::Task;

// Lives once for the process, behind state().
struct State {
  // Replaced by each apply() and never changed in place; null before the first apply().
  std::shared_ptr<chat::ModelClient> client;
  // Read only when a client is built, so setRetryPolicy takes effect at the next apply().
  chat::RetryPolicy retryPolicy;
  // What each profile's service refused, by profile and address, so a profile's new client
  // does not ask again; an edited address may lead to another service.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<chat::ServiceQuirks>> quirks;
  // Empty when the setting did not compile; then isToolCompatible is false for every OpenAI-kind
  // profile.
  std::optional<tessel::Regex> toolModelPattern;
  // Set by initialProfile, together with the listener it notifies, and held here for as long as
  // the listener is needed.
  std::unique_ptr<tessel::store::PropertyListenable<std::string>> toolsRegExp;
  tessel::RNode::Listener onToolsRegExp;
};

State& state() {
  static State instance;
  return instance;
}

// emplace destroys the old pattern before it builds the new one, so a bad text never leaves the
// previous pattern in force.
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
  // A cached list is used only when both maps hold the id and its age, cut down to whole minutes,
  // is under 5; 4m59s counts as 4 and is reused, 5m00s is fetched again. force skips the check.
  // Entries are keyed by profile id alone, while the request goes to whatever client() holds at
  // that moment. A failed fetch throws and leaves the cache as it was.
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
    // Null until OpenAICfg::apply() has run.
    const auto client = OpenAICfg::client();
    if (!client) throw tessel::Error("No model service client");
    std::vector<std::string> models = co_await client->listModels();
    self.models_[id] = models;
    // The time stored is the one taken before the request, so the age is counted from when the
    // fetch began.
    self.updateTime_[id] = now;
    co_return models;
  }

 private:
  static ModelsCacher& instance() {
    static ModelsCacher cacher;
    return cacher;
  }

  std::map<std::string, std::vector<std::string>> models_;
  std::map<std::string, std::chrono::system_clock::time_point> updateTime_;
};

// The members a profile adds to every request; a text that is no object adds none.
tessel::store::Map extraBodyOf(const ChatConfig& profile) {
  // An empty text adds nothing and logs nothing.
  if (profile.extraBody.empty()) return {};
  try {
    tessel::store::Value parsed = tessel::json::parse(profile.extraBody);
    // Valid JSON that is not an object, such as "[1]", falls through to the warning just like text
    // that does not parse.
    if (const auto* members = parsed.tryAs<tessel::store::Map>()) return *members;
  } catch (const tessel::Error&) {
    // Said below.
  }
  tessel::Loggers::app().warning("The profile's extra request fields are no JSON object");
  return {};
}

// Anthropic and Ollama clients are built directly from the profile. Every other kind falls through
// to the chat-completions client, which shares one quirks record per (profile id, address);
// editing the address gives a fresh record, and going back to it reuses the old one.
std::shared_ptr<chat::ModelClient> clientFor(const ChatConfig& profile) {
  switch (profile.apiKind) {
    case chat::ApiKind::anthropic:
      return std::make_shared<chat::AnthropicClient>(profile.url, profile.key,
                                                     profile.thinkingBudget, state().retryPolicy);
    case chat::ApiKind::ollama:
      return std::make_shared<chat::OllamaClient>(profile.url, profile.contextLength);
    case chat::ApiKind::openAI:
      break;
  }
  // operator[] inserts a null pointer the first time a pair is seen; the next line fills it.
  auto& quirks = state().quirks[{profile.id, profile.url}];
  if (!quirks) quirks = std::make_shared<chat::ServiceQuirks>();
  return std::make_shared<chat::ChatCompletionsClient>(
      profile.url, profile.key, state().retryPolicy, quirks, extraBodyOf(profile));
}

// Runs once, from the static in vn(). It compiles the stored pattern now and again on every change
// of the setting. When the selected id has no stored profile, the built-in defaults are used.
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

// The first call anywhere runs initialProfile; later calls return the same node.
tessel::VNode<ChatConfig>& OpenAICfg::vn() {
  static tessel::VNode<ChatConfig> instance(initialProfile());
  return instance;
}

tessel::VNode<std::vector<std::string>>& OpenAICfg::models() {
  static tessel::VNode<std::vector<std::string>> instance({});
  return instance;
}

std::shared_ptr<chat::ModelClient> OpenAICfg::client() { return state().client; }

void OpenAICfg::setRetryPolicy(chat::RetryPolicy policy) { state().retryPolicy = policy; }

// Builds a new client on every call, even if the profile is unchanged.
void OpenAICfg::apply() {
  const ChatConfig& profile = current();
  tessel::Loggers::app().info(profile.id == ChatConfig::defaultId
                                  ? "Using default profile"
                                  : "Profile [" + profile.name + "]");
  state().client = clientFor(profile);
}

void OpenAICfg::setTo(ChatConfig config) {
  // A copy is needed because current() refers into the node that setValue overwrites.
  const ChatConfig previous = current();
  vn().setValue(config);
  // Must come after setValue, because apply() reads current().
  apply();
  const auto& configs = store::Stores::config();
  // The write runs in the background; the selected id is set at once.
  tessel::spawn(configs.put(config));
  configs.profileId().set(config.id);
  if (config.shouldUpdateRelated(previous)) {
    // diffUrl is true only when the address changed, so a failed refresh clears a list that
    // belonged to another service.
    tessel::spawn(updateModels(previous.url != config.url));
    tessel::spawn(chat::ApiBalance::refresh());
  }
}

// Re-reads the stored selection; if that profile is gone, it logs and leaves everything as it is.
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

// Returns false without making any request when the profile points at the build's OpenAI origin
// without a key. On success the models node gets the list, cached or fetched.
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
  // A failure with the same address keeps the list shown before.
  if (diffUrl) models().setValue({});
  co_return false;
}

// An empty model name is never tool-capable. Anthropic and Ollama profiles accept any named model.
// OpenAI-kind profiles need a compiled pattern that search finds in the name.
bool OpenAICfg::isToolCompatible() {
  const std::string& model = current().model;
  // These APIs say themselves which models take tools.
  if (current().apiKind != chat::ApiKind::openAI) return !model.empty();
  const auto& pattern = state().toolModelPattern;
  return !model.empty() && pattern && pattern->search(model);
}

}  // namespace quorix::res
