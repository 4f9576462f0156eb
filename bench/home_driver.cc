// Whole-app figures of the home screen, measured on the real window:
//
//   quorix_home_driver startup [chats]   launch to the first frames of the home page, with
//                                        no chats alternating with the floor program, then
//                                        with `chats` (10000)
//   quorix_home_driver stream            an answer of 2,000 pieces a second for 10 s into
//                                        the chat on screen: how late the frames come
//   quorix_home_driver memory [chats]    proportional memory of the app and the processes it
//                                        started, idle with `chats` (10000) loaded, beside the
//                                        floor program's
//   quorix_home_driver switch            switching between a chat of 1,000 messages and a
//                                        short one until the new transcript is painted
//   quorix_home_driver showcase THEME WxH stores the conversations the documentation's
//                                        screenshots show (scripts/take-screenshots)
//
// The floor program (quorix_webkit_floor, built beside this one) is the least a GTK window
// with a web view can be; it runs with the web views' own drawing setting, in the same run.
// Each measurement runs in a fresh process with its own HOME, so nothing is warm but the
// disk cache. Run it under scripts/test-session (display, session bus, keyring).
#include <gdkmm/frameclock.h>
#include <gtkmm/application.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <handy.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/launched_program.h"
#include "bench/process_memory.h"
#include "bench/synthetic_chats.h"
#include "build_settings.h"
#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/migrations.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/engine/engine_view.h"
#include "quorix_app/view/home/home_page.h"
#include "quorix_app/view/transcript/web_page.h"
#include "runner/generated_plugin_registrant.h"
#include "support/fake_model_service.h"
#include "support/transcript_page.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/store/pref_store.h"
#include "tessel/utils/paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorix::bench::LaunchedProgram;
using quorix::bench::launchSelf;
using quorix::bench::Memory;
using quorix::bench::memoryByProcess;
using quorix::bench::runSelf;

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[static_cast<size_t>(share * (values.size() - 1))];
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// How long the app and the floor program are left idle before their memory is read.
constexpr std::chrono::seconds settleTime(3);

fs::path floorProgram() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "quorix_webkit_floor";
}

// The floor draws as our web views do.
const char* floorSetting() {
  return quorix::view::web_page::compositing ? "compositing on" : "compositing off";
}

std::vector<std::string> floorArguments(bool hold) {
  std::vector<std::string> arguments;
  if (hold) arguments.emplace_back("hold");
  if (!quorix::view::web_page::compositing) arguments.emplace_back("no-compositing");
  return arguments;
}

// Opens the stores in HOME's data directory as the app does, set up so that nothing the
// app starts leaves the machine.
void openStores() {
  tessel::platform::gtk::registerStandardDirs();
  tessel::runUntil(tessel::Paths::init());
  quorix::chat::registerRecordAdapters();
  tessel::runUntil(tessel::store::PrefStore::init());
  tessel::runUntil(quorix::store::Stores::init());
  // Nothing the app starts may leave the machine: no update check, a profile on loopback,
  // and no first-start question or page in the way.
  tessel::runUntil(quorix::store::Stores::setting().autoCheckUpdate().put(false));
  tessel::runUntil(
      quorix::store::Stores::setting().introVer().put(quorix::res::MigrationFns::currentBuild));
  tessel::runUntil(quorix::store::Stores::config().put(
      quorix::chat::ChatConfig::defaults().copyWith({.url = "http://127.0.0.1:9/v1"})));
  tessel::runUntil(tessel::store::PrefStore::set(
      "last_ver", tessel::store::Value(quorix::res::MigrationFns::currentBuild)));
}

// Stores `chats` synthetic chats of ten messages.
int seed(int chats) {
  openStores();
  quorix::bench::writeSyntheticHistory(quorix::store::Stores::history(), chats, 10, 7);
  return 0;
}

quorix::chat::ChatHistory showcaseChat(
    std::string name, std::vector<std::pair<quorix::chat::ChatRole, std::string>> messages) {
  quorix::chat::ChatHistory chat = quorix::chat::ChatHistory::empty();
  chat.name = std::move(name);
  for (auto& [role, text] : messages) {
    chat.items.edit().push_back(quorix::chat::ChatHistoryItem::single(role, std::move(text)));
  }
  return chat;
}

// The chats of the documentation's screenshots, the last one on screen, in `theme` (1 light,
// 2 dark) and a window of `size` ("1280x800").
int showcase(int theme, std::string size) {
  using quorix::chat::ChatRole;
  openStores();
  const auto& settings = quorix::store::Stores::setting();
  tessel::runUntil(settings.themeMode().put(theme));
  tessel::runUntil(settings.windowSize().put(std::move(size)));
  tessel::runUntil(settings.initHelpShown().put(true));
  const std::vector<quorix::chat::ChatHistory> chats = {
      showcaseChat("Weekend in Kyoto", {{ChatRole::user, "Plan two days in Kyoto."},
                                        {ChatRole::assist, "Day 1: Fushimi Inari at dawn..."}}),
      showcaseChat("Regex for dates", {{ChatRole::user, "Match ISO dates"},
                                       {ChatRole::assist, "`\\d{4}-\\d{2}-\\d{2}`"}}),
      showcaseChat("Dinner ideas", {{ChatRole::user, "Something with leeks?"}}),
      showcaseChat(
          "Area of a circle",
          {
              {ChatRole::user, "How do I compute the area of a circle in Python? :thinking:"},
              {ChatRole::assist,
               "## Area of a circle\n\n"
               "The area is $A = \\pi r^2$, where:\n\n"
               "- $r$ is the radius\n"
               "- $\\pi \\approx 3.14159$\n\n"
               "$$\n\\int_0^r 2\\pi t\\,dt = \\pi r^2\n$$\n\n"
               "| Radius | Area |\n|---:|---:|\n| 1 | 3.14 |\n| 2 | 12.57 |\n\n"
               "```python\nimport math\n\ndef area(r: float) -> float:\n"
               "    return math.pi * r ** 2\n```\n\n"
               "Hope this helps :rocket:"},
          }),
  };
  for (const auto& chat : chats) {
    tessel::runUntil(
        quorix::store::Stores::history().put(std::make_shared<quorix::chat::ChatHistory>(chat)));
  }
  return 0;
}

// The app started as the runner starts it, in a window of a registered application, which
// the plug-ins reach through the window. Not unique, so that no run hands over to another.
class AppWindow {
 public:
  AppWindow()
      : application_(
            Gtk::Application::create(build_settings::applicationId, Gio::APPLICATION_NON_UNIQUE)) {
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_->gobj()), nullptr, &error)) {
      std::fprintf(stderr, "the application did not register: %s\n", error->message);
      std::exit(1);
    }
    application_->add_window(window_);
    window_.set_default_size(1280, 720);
    window_.show();
    gtk_widget_realize(GTK_WIDGET(window_.gobj()));
    quorix::engine::EngineView* view = quorix::engine::EngineView::create({});
    view->show();
    window_.add(*view);
    fl_register_plugins(&view->pluginRegistry());
  }

  Gtk::Window& window() { return window_; }

 private:
  Glib::RefPtr<Gtk::Application> application_;
  Gtk::Window window_;
};

fs::path freshHome(const std::string& name) {
  const fs::path home =
      fs::temp_directory_path() / ("quorix-" + name + "-" + std::to_string(getpid()));
  fs::create_directories(home / ".config");
  return home;
}

// Says `event` on a line at once, so the driver times it from the launch.
void announce(const char* event) {
  std::printf("%s\n", event);
  std::fflush(stdout);
}

// Starts the app as the runner does and announces its first frames: the home page
// ("home"), the home page with its chat page's web content loaded ("page") and with every
// chat in the list ("list").
int measureStartup(size_t chats) {
  AppWindow app;
  Gtk::Window& window = app.window();

  struct Progress {
    size_t chats;
    bool home = false;
    bool page = false;
    bool list = false;
  } progress{.chats = std::max<size_t>(chats, 1)};
  g_signal_connect(window.get_frame_clock()->gobj(), "after-paint",
                   G_CALLBACK(+[](GdkFrameClock*, Progress* progress) {
                     quorix::view::HomePage* page = quorix::view::HomePage::shown();
                     if (!page) return;
                     const auto once = [](bool& done, const char* event) {
                       if (!std::exchange(done, true)) announce(event);
                     };
                     once(progress->home, "home");
                     if (page->chatPage().transcript().ready()) once(progress->page, "page");
                     if (quorix::home::home().allHistories.size() >= progress->chats) {
                       once(progress->list, "list");
                     }
                   }),
                   &progress);
  window.add_tick_callback([](const Glib::RefPtr<Gdk::FrameClock>&) { return true; });
  tessel::testing::waitUntil([&progress] { return progress.page && progress.list; },
                             std::chrono::seconds(60));
  return 0;
}

struct AppFrames {
  double home = -1;
  double page = -1;
  double list = -1;
};

// Milliseconds from the launch of a fresh app with `chats` stored to its first frames.
AppFrames timeAppStart(int chats) {
  const fs::path home = freshHome("startup-" + std::to_string(chats));
  AppFrames frames;
  if (runSelf(home, {"seed", std::to_string(chats)}) == 0) {
    LaunchedProgram app = launchSelf(home, {"measure-startup", std::to_string(chats)});
    while (const auto line = app.nextLine()) {
      for (auto [event, millis] :
           {std::pair{"home", &frames.home}, {"page", &frames.page}, {"list", &frames.list}}) {
        if (line->text == event) *millis = line->millis;
      }
    }
    app.wait();
  }
  fs::remove_all(home);
  return frames;
}

// Milliseconds from the floor program's launch to its first frame after its page loaded.
double timeFloorStart() {
  const fs::path home = freshHome("floor");
  double millis = -1;
  {
    LaunchedProgram floor(floorProgram(), home, floorArguments(false));
    while (const auto line = floor.nextLine()) {
      if (line->text.starts_with("first_frame_after_load_ms")) millis = line->millis;
    }
    floor.wait();
  }
  fs::remove_all(home);
  return millis;
}

constexpr int startupRounds = 5;

int startup(int chats) {
  std::vector<double> floorFrames, homeFrames, pageFrames, listFrames;
  for (int round = 0; round < startupRounds; ++round) {
    floorFrames.push_back(timeFloorStart());
    const AppFrames app = timeAppStart(0);
    homeFrames.push_back(app.home);
    pageFrames.push_back(app.page);
    listFrames.push_back(app.list);
  }
  const double floor = median(floorFrames);
  const double page = median(pageFrames);
  std::printf(
      "empty store, %d launches of each alternating, medians from launch:\n"
      "  floor program (%s): first frame after its page loaded %.0f ms\n"
      "  app: home page painted %.0f ms, with its list %.0f ms, with its chat page loaded "
      "%.0f ms = %.2f x the floor\n",
      startupRounds, floorSetting(), floor, median(homeFrames), median(listFrames), page,
      page / floor);
  const AppFrames loaded = timeAppStart(chats);
  std::printf("%d chats: home page painted at %.0f ms, with the list at %.0f ms\n", chats,
              loaded.home, loaded.list);
  return loaded.list >= 0 && floor >= 0 && page >= 0 ? 0 : 1;
}

constexpr int streamSeconds = 10;
constexpr int piecesPerChunk = 10;
constexpr unsigned chunkGapMs = 5;

// A model service on loopback that answers one chat request with the stream; prints its
// base address and serves until killed.
int serveStream() {
  tessel::testing::FakeModelService service;
  tessel::testing::FakeModelService::Reply reply;
  const int chunks = streamSeconds * 1000 / static_cast<int>(chunkGapMs);
  for (int chunk = 0; chunk < chunks; ++chunk) {
    std::string events;
    for (int piece = 0; piece < piecesPerChunk; ++piece) {
      events += R"(data: {"choices":[{"delta":{"content":"word )" + std::to_string(piece) +
                R"( "}}]})"
                "\n\n";
      if (piece == piecesPerChunk - 1 && chunk % 40 == 39) {
        events += R"(data: {"choices":[{"delta":{"content":"\n\n"}}]})"
                  "\n\n";
      }
    }
    reply.chunks.push_back(std::move(events));
  }
  reply.chunks.push_back("data: [DONE]\n\n");
  reply.chunkGapMs = chunkGapMs;
  service.enqueue("/chat/completions", std::move(reply));
  std::printf("%s\n", service.baseUrl().c_str());
  std::fflush(stdout);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}

// Sends one message to the service at `baseUrl` and records every frame while the answer
// streams into the chat on screen.
int measureStream(const std::string& baseUrl) {
  AppWindow app;
  Gtk::Window& window = app.window();
  tessel::testing::waitUntil(
      [] { return quorix::view::HomePage::shown() && quorix::home::home().curChat(); },
      std::chrono::seconds(60));
  quorix::res::OpenAICfg::setTo(quorix::res::OpenAICfg::current().copyWith(
      {.url = baseUrl, .key = "sk-bench", .model = "bench"}));
  quorix::view::HomePage::shown()->inputBar().input().setText("Stream, please.");

  std::vector<double> gaps;
  int64_t lastFrame = 0;
  window.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    const int64_t now = g_get_monotonic_time();
    if (lastFrame) gaps.push_back(static_cast<double>(now - lastFrame) / 1000.0);
    lastFrame = now;
    return true;
  });
  const auto started = Clock::now();
  tessel::runUntil(quorix::chat::onCreateRequest(*quorix::home::home().curChatId),
                   std::chrono::seconds(streamSeconds * 6));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const auto& answer = quorix::home::home().curChat()->items->back().content.at(0).raw;
  std::printf(
      "stream of %.1f s, answer %zu bytes, %zu frames: frame gap median %.1f ms, "
      "p95 %.1f ms, max %.1f ms\n",
      seconds, answer.size(), gaps.size(), percentile(gaps, 0.5), percentile(gaps, 0.95),
      percentile(gaps, 1.0));
  return 0;
}

int stream() {
  const fs::path home = freshHome("stream");
  int status = 1;
  {
    LaunchedProgram server = launchSelf(home, {"serve-stream"});
    const auto baseUrl = server.nextLine();
    if (baseUrl && runSelf(home, {"seed", "10"}) == 0) {
      status = runSelf(home, {"measure-stream", baseUrl->text});
    }
  }
  fs::remove_all(home);
  return status;
}

// Loads the stored chats, lets the chat page and its web process settle and says
// "settled"; then stays idle until it is ended, so the driver can read its memory.
int measureMemory(size_t chats) {
  const AppWindow app;
  tessel::testing::waitUntil(
      [chats] {
        return quorix::view::HomePage::shown() && quorix::home::home().allHistories.size() >= chats;
      },
      std::chrono::seconds(60));
  tessel::testing::runFor(settleTime);
  // The renderers of formulas and code come only with a chat that shows them.
  WebKitWebView* view = quorix::view::HomePage::shown()->chatPage().transcript().webView();
  const std::string renderers = tessel::runUntil(quorix::testing::detail::evaluate(
      view, "['katex', 'hljs'].filter(name => name in self).join(' and ') || 'none'"));
  announce(("renderers in the page: " + renderers).c_str());
  announce("settled");
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}

// The memory of `program`'s process tree, one line: the whole and each process.
long reportMemory(const char* what, pid_t program) {
  Memory total;
  std::string each;
  for (const auto& [pid, name, memory] : memoryByProcess(program)) {
    total.proportionalKb += memory.proportionalKb;
    total.residentKb += memory.residentKb;
    each += " " + name + " " + std::to_string(memory.proportionalKb / 1024) + "/" +
            std::to_string(memory.residentKb / 1024);
  }
  std::printf("  %s: %.1f MB proportional, %.1f MB resident (proportional/resident: %s)\n", what,
              total.proportionalKb / 1024.0, total.residentKb / 1024.0, each.substr(1).c_str());
  return total.proportionalKb;
}

// The floor program held up with the web views' setting, after the same settling time.
long floorMemory() {
  const fs::path home = freshHome("floor");
  long proportionalKb = -1;
  {
    LaunchedProgram floor(floorProgram(), home, floorArguments(true));
    if (floor.nextLine()) {
      std::this_thread::sleep_for(settleTime);
      proportionalKb =
          reportMemory((std::string("floor program, ") + floorSetting()).c_str(), floor.pid());
    }
  }
  fs::remove_all(home);
  return proportionalKb;
}

long appMemory(const fs::path& seeded, int chats) {
  const fs::path home = freshHome("memory");
  fs::copy(seeded, home, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  long proportionalKb = -1;
  {
    LaunchedProgram app = launchSelf(home, {"measure-memory", std::to_string(chats)});
    // The app's log shares the line.
    while (const auto line = app.nextLine()) {
      if (line->text.starts_with("renderers")) std::printf("  %s\n", line->text.c_str());
      if (line->text != "settled") continue;
      proportionalKb = reportMemory("app", app.pid());
      break;
    }
  }
  fs::remove_all(home);
  return proportionalKb;
}

constexpr int memoryRounds = 3;

int memory(int chats) {
  const fs::path seeded = freshHome("memory-seeded");
  if (runSelf(seeded, {"seed", std::to_string(chats)}) != 0) return 1;
  std::printf("%d chats loaded, idle, %d rounds alternating with the floor, MB per process:\n",
              chats, memoryRounds);
  std::vector<double> floors, apps;
  for (int round = 0; round < memoryRounds; ++round) {
    floors.push_back(static_cast<double>(floorMemory()) / 1024.0);
    apps.push_back(static_cast<double>(appMemory(seeded, chats)) / 1024.0);
  }
  fs::remove_all(seeded);
  std::printf("medians: app %.1f MB proportional, floor program %.1f MB (%s)\n", median(apps),
              median(floors), floorSetting());
  return 0;
}

// A chat of 1,000 messages and one of two, the short one stored last.
int seedSwitch() {
  openStores();
  quorix::bench::SyntheticChats chats(11);
  for (int messages : {1000, 2}) {
    tessel::runUntil(quorix::store::Stores::history().put(
        std::make_shared<quorix::chat::ChatHistory>(chats.chat(messages))));
  }
  return 0;
}

// Drives the loop until the page has built the block of message `id`, then through one
// more painted frame of the window.
tessel::Task<void> untilPainted(Gtk::Window* window, std::string id) {
  WebKitWebView* view = quorix::view::HomePage::shown()->chatPage().transcript().webView();
  const std::string shown = "document.querySelector('[data-id=\"" + id + "\"] .body') !== null";
  while (co_await quorix::testing::detail::evaluate(view, shown) != "true") {
    co_await tessel::sleepFor(std::chrono::milliseconds(1));
  }
  bool painted = false;
  GdkFrameClock* clock = window->get_frame_clock()->gobj();
  const gulong handler =
      g_signal_connect(clock, "after-paint",
                       G_CALLBACK(+[](GdkFrameClock*, bool* done) { *done = true; }), &painted);
  // Nothing else may ask for a frame now; the web view's content goes out with this one.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  while (!painted) co_await tessel::sleepFor(std::chrono::milliseconds(1));
  g_signal_handler_disconnect(clock, handler);
}

int measureSwitch() {
  AppWindow app;
  Gtk::Window& window = app.window();
  auto& state = quorix::home::home();
  tessel::testing::waitUntil(
      [&state] { return quorix::view::HomePage::shown() && state.allHistories.size() == 2; },
      std::chrono::seconds(60));
  std::vector<std::string> ids;
  for (const auto& [id, chat] : state.allHistories.entries()) ids.push_back(id);
  // A chat opens at its top: the first message's block is on the first screen.
  const auto firstItemOf = [&state](const std::string& chatId) {
    return state.allHistories.find(chatId)->items->front().id;
  };
  std::map<size_t, std::vector<double>> times;
  for (int round = 0; round < 8; ++round) {
    for (const std::string& id : ids) {
      const auto started = Clock::now();
      quorix::home::switchChat(id);
      tessel::runUntil(untilPainted(&window, firstItemOf(id)), std::chrono::seconds(60));
      // The first round loads the page and its scripts; it is not a switch.
      if (round > 0) {
        times[state.allHistories.find(id)->items->size()].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      }
    }
  }
  for (const auto& [messages, each] : times) {
    std::printf("switch to the chat of %zu messages until painted: median %.0f ms, max %.0f ms\n",
                messages, percentile(each, 0.5), percentile(each, 1.0));
  }
  return 0;
}

int switching() {
  const fs::path home = freshHome("switch");
  const int status = runSelf(home, {"seed-switch"}) == 0 ? runSelf(home, {"measure-switch"}) : 1;
  fs::remove_all(home);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  hdy_init();
  const std::string mode = argc > 1 ? argv[1] : "startup";
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (mode == "seed") return seed(count);
  if (mode == "seed-switch") return seedSwitch();
  if (mode == "measure-switch") return measureSwitch();
  if (mode == "switch") return switching();
  if (mode == "showcase") return showcase(count, argc > 3 ? argv[3] : "1280x800");
  if (mode == "measure-startup") return measureStartup(static_cast<size_t>(count));
  if (mode == "startup") return startup(count);
  if (mode == "serve-stream") return serveStream();
  if (mode == "measure-stream") return measureStream(argv[2]);
  if (mode == "stream") return stream();
  if (mode == "measure-memory") return measureMemory(static_cast<size_t>(count));
  if (mode == "memory") return memory(count);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
