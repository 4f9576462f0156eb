// The history list with many chats: how long it takes to show, and how much of each frame
// scrolling it costs. Needs a display: run it under scripts/test-session.
//
//   quorix_history_list_bench [chats]
#include <gtkmm/window.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "bench/figures.h"
#include "bench/gtk_session.h"
#include "bench/synthetic_chats.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/view/home/history_page.h"

namespace {

using quorix::bench::Clock;
using quorix::bench::millisSince;
using quorix::home::home;

// Differences between two reads give the CPU time the main thread spent between them, since the
// frame callbacks run on that thread.
double threadCpuMillis() { return quorix::bench::cpuMillis(CLOCK_THREAD_CPUTIME_ID); }

// Work done in each frame, from the start of its paint cycle to the end of its paint: wall
// clock and the main thread's CPU time.
class FrameTimer {
 public:
  // The widget must already be realized in a shown window, or GTK gives it no frame clock; scroll
  // only builds a timer after the window is shown.
  explicit FrameTimer(Gtk::Widget& widget) : clock_(gtk_widget_get_frame_clock(widget.gobj())) {
    // The handler ids are kept so the destructor can disconnect them: the frame clock outlives
    // this timer, and a later paint would otherwise call into a destroyed object.
    before_ = g_signal_connect(clock_, "before-paint", G_CALLBACK(&onBefore), this);
    after_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(&onAfter), this);
  }
  ~FrameTimer() {
    g_signal_handler_disconnect(clock_, before_);
    g_signal_handler_disconnect(clock_, after_);
  }

  // onAfter appends one entry per painted frame to each vector, so frames and cpu match index for
  // index.
  std::vector<double> frames;
  std::vector<double> cpu;

 private:
  // Overwrites the start marks on every cycle, so each entry covers a single frame only.
  static void onBefore(GdkFrameClock*, gpointer self) {
    auto* timer = static_cast<FrameTimer*>(self);
    timer->start_ = Clock::now();
    timer->cpuStart_ = threadCpuMillis();
  }
  static void onAfter(GdkFrameClock*, gpointer self) {
    auto* timer = static_cast<FrameTimer*>(self);
    timer->frames.push_back(millisSince(timer->start_));
    timer->cpu.push_back(threadCpuMillis() - timer->cpuStart_);
  }

  GdkFrameClock* clock_;
  gulong before_;
  gulong after_;
  Clock::time_point start_;
  double cpuStart_ = 0;
};

// Sorts its own copy; at() picks by rank, e.g. with 600 frames, p95 is index 0.95 × 599 = 569, the
// 570th smallest.
void report(const char* what, std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / frames.size();
  const auto at = [&frames](double share) {
    return frames[static_cast<size_t>(share * (frames.size() - 1))];
  };
  std::printf("%-34s frames %5zu  mean %6.2f ms  median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n",
              what, frames.size(), mean, at(0.5), at(0.95), frames.back());
}

// Moves the list by `step` pixels on every frame, `frames` times, and reports each frame's work.
void scroll(quorix::view::HistoryPage& page, const char* what, double step, size_t frames) {
  // The tick callback reaches this through a raw pointer; it outlives the callback because the
  // loop below runs until left reaches zero, when the callback removes itself.
  struct Drive {
    quorix::view::HistoryPage& page;
    double step;
    size_t left;
  } drive{page, step, frames};
  FrameTimer timer(page);
  // Both scroll runs start at the top, so they cover the same rows.
  page.list().jumpTo(0);
  gtk_widget_add_tick_callback(
      GTK_WIDGET(page.list().gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto& drive = *static_cast<Drive*>(data);
        auto& list = drive.page.list();
        // fmod wraps past the end: offset 980, step 37 and maxOffset 1000 give 1017 mod 1000 = 17,
        // so scrolling continues from near the top instead of stopping.
        list.jumpTo(std::fmod(list.offset() + drive.step, list.maxOffset()));
        // With frames = 600 the list moves 600 times; on the last tick left reaches 0, which also
        // ends the while loop.
        return --drive.left ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &drive, nullptr);
  while (drive.left) g_main_context_iteration(nullptr, TRUE);
  report(what, timer.frames);
  report("  main thread CPU", timer.cpu);
  // The number of row widgets the list built, to set against the number of chats.
  std::printf("%-34s row widgets built: %zu\n", "", page.list().builtRows());
}

}  // namespace

int main(int argc, char** argv) {
  if (!quorix::bench::startGtk(argc, argv)) return 1;
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

  quorix::bench::SyntheticChats synthetic(7);
  std::vector<quorix::home::ChatMap::Entry> entries;
  for (int i = 0; i < count; ++i) {
    auto chat = std::make_shared<quorix::chat::ChatHistory>(synthetic.chat(10));
    entries.emplace_back(chat->id, std::move(chat));
  }
  // The shared home state is filled before the page exists, so the page sees every chat from its
  // first frame.
  home().allHistories = quorix::home::ChatMap(std::move(entries));
  home().curChatId = home().allHistories.entries().front().first;
  home().isWide.setValue(true);
  std::printf("%d chats of 10 messages\n", count);

  Gtk::Window window;
  window.set_default_size(420, 900);
  const auto shownAt = Clock::now();
  quorix::view::HistoryPage page;
  window.add(page);
  window.show_all();
  // An after-paint handler sets painted; the wait also needs at least one row built, so the figure
  // includes building the visible rows.
  bool painted = false;
  tessel::view::FixedHeightList& list = page.list();
  g_signal_connect(
      gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer done) { *static_cast<bool*>(done) = true; }),
      &painted);
  while (!painted || list.builtRows() == 0) g_main_context_iteration(nullptr, TRUE);
  std::printf("%-34s %.1f ms\n", "Build and first paint", millisSince(shownAt));

  const auto redrawAt = Clock::now();
  home().historyRN.notify();
  for (size_t frames = 0; frames < 2; ++frames) {
    // Reset before each wait, so each wait needs a new paint.
    painted = false;
    while (!painted) g_main_context_iteration(nullptr, TRUE);
  }
  std::printf("%-34s %.1f ms (two frames)\n", "Redraw of the whole list", millisSince(redrawAt));

  scroll(page, "Scroll 37 px per frame", 37, 600);
  // A step of a whole viewport means every frame shows rows the previous one did not.
  scroll(page, "Scroll a screenful per frame", list.viewportHeight(), 600);
  return 0;
}
