// The share picture of a long chat, drawn as the share action draws it, off screen:
//
//   quorix_share_picture_driver [messages]   a synthetic chat of that many messages (200):
//                                            prose, code fences, tables and formulas
//
// Prints the time from the start of the drawing to the PNG bytes, the picture's size, and
// the memory of the app and its web processes: the most they held at once while drawing
// (sampled every 100 ms) and the sum of each process's own high-water mark. Run it under
// scripts/test-session (display, session bus).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/gtk_session.h"
#include "bench/process_memory.h"
#include "bench/synthetic_chats.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/view/home/share_picture.h"
#include "tessel/async/run_until.h"
#include "tessel/store/box_cipher.h"
#include "tessel/utils/source_handle.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorix::bench::Memory;
using quorix::bench::memoryOfTree;

struct Sampler {
  Memory most;

  void sample() {
    const Memory now = memoryOfTree(getpid());
    most.residentKb = std::max(most.residentKb, now.residentKb);
    most.peakResidentKb = std::max(most.peakResidentKb, now.peakResidentKb);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!quorix::bench::startGtk(argc, argv)) return 1;
  const int messages = argc > 1 ? std::atoi(argv[1]) : 200;
  // The picture reads the settings (the user's sign): empty stores in a fresh folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  tessel::store::BoxCipher::Key key{};
  tessel::runUntil(
      quorix::store::Stores::init(dir, std::make_shared<const tessel::store::BoxCipher>(key)));

  quorix::bench::SyntheticChats synthetic(7);
  quorix::chat::ChatHistory chat = synthetic.chat(messages);
  chat.name = "Benchmark";
  size_t textBytes = 0;
  for (const auto& item : *chat.items) {
    for (const auto& piece : item.content) textBytes += piece.raw.size();
  }

  Sampler sampler;
  sampler.sample();
  const Memory before = sampler.most;
  const tessel::SourceHandle sampling(g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        static_cast<Sampler*>(data)->sample();
        return G_SOURCE_CONTINUE;
      },
      &sampler));
  const auto start = Clock::now();
  // As the share action does for images the chat view never showed: no remote fetches.
  const std::string png = tessel::runUntil(
      quorix::view::drawSharePicture(chat, [](const std::string&) { return false; }),
      std::chrono::seconds(120));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sampler.sample();

  const unsigned char* header = reinterpret_cast<const unsigned char*>(png.data());
  const auto bigEndian = [header](int at) {
    return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
  };
  std::printf("%d messages, %.1f KB of text\n", messages, textBytes / 1024.0);
  std::printf("picture: %d x %d px, %.1f MB PNG\n", bigEndian(16), bigEndian(20),
              png.size() / 1048576.0);
  std::printf("time to the PNG bytes: %.2f s\n", seconds);
  std::printf("resident before: %.1f MB; most at once while drawing: %.1f MB\n",
              before.residentKb / 1024.0, sampler.most.residentKb / 1024.0);
  std::printf("sum of the processes' high-water marks: %.1f MB\n",
              sampler.most.peakResidentKb / 1024.0);
  std::filesystem::remove_all(dir);
  return 0;
}
