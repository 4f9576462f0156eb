#include "quorix_app/main.h"

#include <gtkmm/window.h>

#include <memory>
#include <utility>

#include "quorix_app/app/my_app.h"
#include "quorix_app/core/backup/bak_sync.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/tool_confirm.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tool_servers/server_hub.h"
#include "quorix_app/core/tool_servers/server_tool_calls.h"
#include "quorix_app/core/tool_servers/tool_sources.h"
#include "quorix_app/core/tools/open_ai_func_calls.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/engine/engine_view.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/transcript/transcript_view.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/async/spawn.h"
#include "tessel/backend/user_api.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/debug_provider.h"
#include "tessel/log/logger.h"
#include "tessel/log/print.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/store/box.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"
#include "tessel/update/app_update.h"
#include "tessel/utils/freed_memory.h"
#include "tessel/utils/image_loader.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/system_uis.h"
#include "tessel/utils/window_size.h"
#include "tessel/view/round_dialog.h"

namespace quorix {
namespace {

using tessel::Task;

// The application-side halves of the platform plug-ins. One failing is printed and the
// rest still register; its features fail later, when used.
void registerPlugins() {
  const std::pair<const char*, void (*)()> plugins[] = {
      {"standard directories", &tessel::platform::gtk::registerStandardDirs},
  };
  for (const auto& [name, registerPlugin] : plugins) {
    try {
      registerPlugin();
    } catch (...) {
      tessel::print(std::string("Plugin ") + name +
                    " failed to register: " + tessel::describe(std::current_exception()).text);
    }
  }
}

void setupLogger() {
  using namespace tessel::log;
  Logger::setRootLevel(Level::all);
  static const Subscription subscription = Logger::onRecord([](const Record& record) {
    tessel::DebugProvider::addLog(record);
    tessel::print("[" + std::string(record.level.name) + "] " + record.loggerName + ": " +
                  record.message);
    if (record.error) tessel::print(*record.error);
    if (record.stackTrace) tessel::print(*record.stackTrace);
  });
}

// The built-in tools and the tool servers', whose servers start now.
void registerTools() {
  auto builtIn = tools::OpenAIFuncCalls::builtIn(
      &home::askToolConfirm,
      {.baseUrl = tessel::backend::UserApi::baseUrl(), .token = &tessel::backend::UserApi::token},
      tools::JsRunner::ofThisProgram());
  auto servers = std::make_shared<tool_servers::ServerToolCalls>(
      tool_servers::ServerHub::shared(),
      [](tools::PermissionRequest request, GCancellable* cancelled) {
        return home::ui().askToolPermission(std::move(request), cancelled);
      });
  tools::ToolCalls::registerTools(
      std::make_shared<tool_servers::ToolSources>(std::move(builtIn), std::move(servers)));
  tool_servers::ServerHub::shared().start();
  // Not with the program's statics, which the servers use.
  if (GApplication* app = g_application_get_default())
    tool_servers::ServerHub::shared().stopWith(app);
}

// Work that runs beside the first frames; nothing waits for it.
void initAppComponents() {
  static tessel::store::StoreProperty<std::string> windowSize =
      store::Stores::setting().windowSize();
  static tessel::WindowSizeListener windowSizeListener(windowSize);
  tessel::spawn(tessel::SystemUIs::initDesktopWindow(store::Stores::setting().hideTitleBar().get(),
                                                     &windowSizeListener,
                                                     tessel::toSize(windowSize.get())));
  tessel::app_link::DeepLinks::appId() = "quorix";
  tessel::spawn(tessel::backend::UserApi::init());
  // Pictures of the account's file service need its token; other hosts never see it.
  tessel::ImageLoader::setHeadersFor(&tessel::backend::UserApi::authHeadersFor);
  res::OpenAICfg::apply();
  tessel::spawn(res::OpenAICfg::updateModels());
  if (store::Stores::setting().remoteSyncOn()) backup::BakSync::shared().sync();
  if (store::Stores::setting().joinBeta().get()) {
    tessel::update::AppUpdate::shared().setChan(tessel::update::AppUpdateChan::beta);
  }
  registerTools();
}

// The box database, the record types and the stores.
Task<void> initDb() {
  // Whatever was written reaches the disk before the process ends.
  tessel::store::installExitFlush();
  chat::registerRecordAdapters();
  co_await tessel::store::PrefStore::init();
  co_await store::Stores::init();
}

Task<void> initApp() {
  co_await tessel::Paths::init();
  co_await initDb();
  setupLogger();
  initAppComponents();
}

// Without its key the app cannot open what it stored; it says so and closes rather than
// start empty beside the person's chats.
Task<void> explainLockedKeyring(engine::EngineView* view) {
  auto* window = dynamic_cast<Gtk::Window*>(view->get_toplevel());
  co_await tessel::view::showRoundDialog(
      window, l10n::l10n.keyringLocked(), l10n::l10n.keyringLockedTip(),
      {{tessel::l10n::LibL10n::current().ok(), tessel::view::ActionStyle::suggested}});
  if (window) window->close();
}

Task<void> start(engine::EngineView* view) {
  try {
    co_await initApp();
  } catch (const tessel::store::KeyringLockedError& error) {
    // The log is not connected yet.
    tessel::print(std::string("Start stopped: ") + error.what());
    tessel::spawn(explainLockedKeyring(view));
    co_return;
  }
  view->runApp(std::make_unique<app::MyApp>());
}

}  // namespace

void main(engine::EngineView& view) {
  tessel::shareHeapsAmongThreads();
  registerPlugins();
  // The chat page's web content is the slowest part of the first screen to come up.
  view::TranscriptView::preload();
  // Errors nothing else catches, here and in all work started from here, end in the zone.
  tessel::spawn(start(&view));
}

}  // namespace quorix
