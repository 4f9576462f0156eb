#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessel/error/error.h"
#include "tessel/platform/app_signals.h"
#include "tessel/platform/audio_player.h"
#include "tessel/platform/clipboard.h"
#include "tessel/platform/file_selector.h"
#include "tessel/platform/standard_dirs.h"
#include "tessel/platform/url_opener.h"
#include "tessel/platform/window_manager.h"

namespace tessel::testing {

// Keeps the listener, through which a test delivers what the desktop would.
class FakeAppSignals : public platform::AppSignals {
 public:
  void listen(Listener each) override { listener = std::move(each); }
  Listener listener;
};

// Records what it is asked to do, as "play <path>", "pause", "resume" or "seek <ms>", and
// lets a test report what a real player would.
class FakeAudioPlayer : public platform::AudioPlayer {
 public:
  void play(std::string absolutePath) override { calls.push_back("play " + absolutePath); }
  void pause() override { calls.push_back("pause"); }
  void resume() override { calls.push_back("resume"); }
  void seek(int64_t positionMs) override { calls.push_back("seek " + std::to_string(positionMs)); }
  Task<std::optional<int64_t>> duration(std::string) override { co_return durationMs; }
  void onPosition(PositionListener listener) override { positionListener = std::move(listener); }
  void onState(StateListener listener) override { stateListener = std::move(listener); }

  std::vector<std::string> calls;
  std::optional<int64_t> durationMs = 60'000;
  PositionListener positionListener;
  StateListener stateListener;
};

class FakeClipboard : public platform::Clipboard {
 public:
  Task<void> setText(std::string text) override {
    texts.push_back(std::move(text));
    co_return;
  }
  Task<std::optional<std::string>> text() override {
    if (texts.empty()) co_return std::nullopt;
    co_return texts.back();
  }
  std::vector<std::string> texts;
};

// Answers every choice with `chosen`, as if the user had picked that file.
class FakeFileSelector : public platform::FileSelector {
 public:
  Task<std::optional<std::string>> pickFile() override { co_return chosen; }
  Task<std::optional<std::string>> pickImage() override { co_return chosen; }
  Task<std::optional<std::string>> pickSavePath(std::string) override { co_return chosen; }
  std::optional<std::string> chosen;
};

// Records what would have been opened instead of starting anything.
class FakeUrlOpener : public platform::UrlOpener {
 public:
  Task<void> openUrl(std::string url) override {
    opened.push_back(std::move(url));
    if (failOpens) throw Error("No application is registered as handling this file");
    co_return;
  }
  // The local files among the opened addresses, as paths.
  std::vector<std::string> openedFiles() const {
    std::vector<std::string> files;
    for (const std::string& url : opened) {
      g_autofree gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
      if (path) files.emplace_back(path);
    }
    return files;
  }
  std::vector<std::string> opened;
  bool failOpens = false;
};

class FakeStandardDirs : public platform::StandardDirs {
 public:
  explicit FakeStandardDirs(std::string documentsDir) : documentsDir(std::move(documentsDir)) {}
  std::string documents() const override { return documentsDir; }
  std::string temporary() const override { return temporaryDir; }
  std::string documentsDir;
  std::string temporaryDir = "/tmp";
};

// Records what the app asks of its window, in order.
class FakeWindowManager : public platform::WindowManager {
 public:
  Task<void> ensureInitialized() override {
    calls.push_back("ensureInitialized");
    co_return;
  }
  Task<void> applyOptions(platform::WindowOptions given) override {
    calls.push_back("applyOptions");
    options = given;
    co_return;
  }
  Task<void> show() override {
    calls.push_back("show");
    co_return;
  }
  Task<void> focus() override {
    calls.push_back("focus");
    co_return;
  }
  Task<platform::Size> getSize() override { co_return size; }
  void addListener(platform::WindowListener& listener) override {
    calls.push_back("addListener");
    listeners.push_back(&listener);
  }
  void removeListener(platform::WindowListener&) override {}

  void resizeTo(platform::Size newSize) {
    size = newSize;
    for (auto* listener : listeners) listener->onWindowResize();
  }

  std::vector<std::string> calls;
  platform::WindowOptions options;
  platform::Size size{1280, 720};
  std::vector<platform::WindowListener*> listeners;
};

}  // namespace tessel::testing
