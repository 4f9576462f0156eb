// Whole-app figures of the home screen, measured on the real window:
//
//   quorix_home_driver startup [chats]   first frame of the home page and of the loaded
//                                        list, with no chats and with `chats` (10000)
//
// Each measurement runs in a fresh process with its own HOME, so nothing is warm but the
// disk cache. Run it under scripts/test-session (display, session bus, keyring).
#include <gdkmm/frameclock.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <handy.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/synthetic_chats.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/res/migrations.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/engine/engine_view.h"
#include "quorix_app/view/home/home_page.h"
#include "runner/generated_plugin_registrant.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/store/pref_store.h"
#include "tessel/utils/paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Clock::time_point processStart = Clock::now();

double millisSinceStart() {
  return std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
}

// Runs this program again with `arguments` and HOME set to `home`; its exit status.
int runChild(const std::string& home, std::vector<std::string> arguments) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Stores `chats` synthetic chats of ten messages in HOME's data directory.
int seed(int chats) {
  tessel::platform::gtk::registerStandardDirs();
  tessel::runUntil(tessel::Paths::init());
  quorix::chat::registerRecordAdapters();
  tessel::runUntil(tessel::store::PrefStore::init());
  tessel::runUntil(quorix::store::Stores::init());
  // Nothing the app starts may leave the machine: no update check, a profile on loopback,
  // and no first-start question in the way.
  tessel::runUntil(quorix::store::Stores::setting().autoCheckUpdate().put(false));
  tessel::runUntil(quorix::store::Stores::config().put(
      quorix::chat::ChatConfig::defaults().copyWith({.url = "http://127.0.0.1:9/v1"})));
  tessel::runUntil(tessel::store::PrefStore::set(
      "last_ver", tessel::store::Value(quorix::res::MigrationFns::currentBuild)));
  quorix::bench::writeSyntheticHistory(quorix::store::Stores::history(), chats, 10, 7);
  return 0;
}

// Starts the app as the runner does and reports when the home page first painted and when
// it first painted with every chat loaded.
int measureStartup(size_t chats) {
  Gtk::Window window;
  window.set_default_size(1280, 720);
  window.show();
  gtk_widget_realize(GTK_WIDGET(window.gobj()));
  quorix::engine::EngineView* view = quorix::engine::EngineView::create({});
  view->show();
  window.add(*view);
  fl_register_plugins(&view->pluginRegistry());

  struct Progress {
    size_t chats;
    double homeFrame = -1;
    double listFrame = -1;
    bool done = false;
  } progress{.chats = std::max<size_t>(chats, 1)};
  g_signal_connect(window.get_frame_clock()->gobj(), "after-paint",
                   G_CALLBACK(+[](GdkFrameClock*, Progress* progress) {
                     if (progress->homeFrame < 0 && quorix::view::HomePage::shown()) {
                       progress->homeFrame = millisSinceStart();
                     }
                     if (progress->homeFrame >= 0 && !progress->done &&
                         quorix::home::home().allHistories.size() >= progress->chats) {
                       progress->listFrame = millisSinceStart();
                       progress->done = true;
                     }
                   }),
                   &progress);
  window.add_tick_callback([](const Glib::RefPtr<Gdk::FrameClock>&) { return true; });
  tessel::detail::iterateUntil(progress.done, std::chrono::seconds(60));
  std::printf("%zu chats: home page painted at %.0f ms, with the list at %.0f ms\n", chats,
              progress.homeFrame, progress.listFrame);
  return progress.done ? 0 : 1;
}

int startup(int chats) {
  for (int count : {0, chats}) {
    const fs::path home = fs::temp_directory_path() / ("quorix-startup-" + std::to_string(getpid()) +
                                                        "-" + std::to_string(count));
    fs::create_directories(home / ".config");
    if (runChild(home, {"seed", std::to_string(count)}) != 0) return 1;
    if (runChild(home, {"measure-startup", std::to_string(count)}) != 0) return 1;
    fs::remove_all(home);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  hdy_init();
  const std::string mode = argc > 1 ? argv[1] : "startup";
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (mode == "seed") return seed(count);
  if (mode == "measure-startup") return measureStartup(static_cast<size_t>(count));
  if (mode == "startup") return startup(count);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
