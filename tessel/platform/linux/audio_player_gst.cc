#include <gst/gst.h>

#include <memory>
#include <utility>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/platform/audio_player.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/object_ref.h"
#include "tessel/utils/source_handle.h"

namespace tessel::platform::gtk {
namespace {

constexpr guint kPositionIntervalMs = 200;
// Long enough for a slow disk, short enough that a broken file does not hold a worker.
constexpr GstClockTime kDurationTimeout = 5 * GST_SECOND;

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// A playbin that plays to nowhere when `silent`; its floating reference is taken over.
ObjectRef<GstElement> makePlaybin(bool silent) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) throw Error("The playbin element of GStreamer is missing");
  gst_object_ref_sink(playbin);
  if (silent) {
    g_object_set(playbin, "audio-sink", gst_element_factory_make("fakesink", nullptr), "video-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
  }
  return ObjectRef<GstElement>::adopt(playbin);
}

void setUri(GstElement* playbin, const std::string& path) {
  GError* error = nullptr;
  const GText uri(gst_filename_to_uri(path.c_str(), &error));
  throwIfError(error);
  g_object_set(playbin, "uri", uri.get(), nullptr);
}

// Whether GStreamer is ready, starting it first if need be; safe on any thread.
bool initGstreamer() { return gst_init_check(nullptr, nullptr, nullptr); }

// Prerolls the file in a player of its own; blocks, so it runs on a worker.
std::optional<int64_t> readDuration(const std::string& path) {
  const ObjectRef<GstElement> playbin = makePlaybin(true);
  setUri(playbin.get(), path);
  std::optional<int64_t> durationMs;
  if (gst_element_set_state(playbin.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
      gst_element_get_state(playbin.get(), nullptr, nullptr, kDurationTimeout) ==
          GST_STATE_CHANGE_SUCCESS) {
    gint64 duration = 0;
    if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &duration) && duration >= 0) {
      durationMs = duration / GST_MSECOND;
    }
  }
  gst_element_set_state(playbin.get(), GST_STATE_NULL);
  return durationMs;
}

class GstAudioPlayer : public AudioPlayer {
 public:
  ~GstAudioPlayer() override {
    if (playbin_) gst_element_set_state(playbin_.get(), GST_STATE_NULL);
  }

  void play(std::string absolutePath) override {
    try {
      GstElement* player = playbin();
      gst_element_set_state(player, GST_STATE_NULL);
      setUri(player, absolutePath);
    } catch (const Error& error) {
      failed(error.what());
      return;
    }
    loaded_ = true;
    setPlaying(true);
  }

  void pause() override { setPlaying(false); }

  void resume() override {
    if (loaded_) setPlaying(true);
  }

  void seek(int64_t positionMs) override {
    if (!loaded_) return;
    gst_element_seek_simple(playbin_.get(), GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                            positionMs * GST_MSECOND);
  }

  Task<std::optional<int64_t>> duration(std::string absolutePath) override {
    co_return co_await onWorker([absolutePath]() -> std::optional<int64_t> {
      // Without GStreamer no length can be read; playing says why.
      if (!initGstreamer()) return std::nullopt;
      return readDuration(absolutePath);
    });
  }

  void onPosition(PositionListener listener) override { positionListener_ = std::move(listener); }
  void onState(StateListener listener) override { stateListener_ = std::move(listener); }

 private:
  // Made on the first sound, with GStreamer itself.
  GstElement* playbin() {
    if (playbin_) return playbin_.get();
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) throwIfError(error);
    playbin_ = makePlaybin(false);
    const ObjectRef<GstBus> bus = ObjectRef<GstBus>::adopt(gst_element_get_bus(playbin_.get()));
    busWatch_ = SourceHandle(gst_bus_add_watch(bus.get(), &GstAudioPlayer::onBusMessage, this));
    return playbin_.get();
  }

  void setPlaying(bool playing) {
    if (!loaded_) return;
    if (gst_element_set_state(playbin_.get(), playing ? GST_STATE_PLAYING : GST_STATE_PAUSED) ==
        GST_STATE_CHANGE_FAILURE) {
      failed("The audio output could not start");
      return;
    }
    positionTicker_ = playing ? SourceHandle(g_timeout_add(kPositionIntervalMs,
                                                           &GstAudioPlayer::onPositionTick, this))
                              : SourceHandle();
    emitState(playing ? AudioPlayerState::playing : AudioPlayerState::paused);
  }

  // Playback ends here; the next play starts afresh.
  void ended(AudioPlayerState state) {
    positionTicker_ = SourceHandle();
    if (playbin_) gst_element_set_state(playbin_.get(), GST_STATE_NULL);
    loaded_ = false;
    emitState(state);
  }

  void failed(const std::string& message) {
    Loggers::app().warning("Audio playback failed: " + message);
    ended(AudioPlayerState::stopped);
  }

  void emitState(AudioPlayerState state) {
    if (stateListener_) stateListener_(state);
  }

  static gboolean onPositionTick(gpointer data) {
    auto* self = static_cast<GstAudioPlayer*>(data);
    gint64 position = 0;
    if (self->positionListener_ &&
        gst_element_query_position(self->playbin_.get(), GST_FORMAT_TIME, &position)) {
      self->positionListener_(position / GST_MSECOND);
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstAudioPlayer*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        self->ended(AudioPlayerState::completed);
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        self->failed(error ? error->message : "unknown error");
        if (error) g_error_free(error);
        break;
      }
      default:
        break;
    }
    return G_SOURCE_CONTINUE;
  }

  ObjectRef<GstElement> playbin_;
  SourceHandle busWatch_;
  SourceHandle positionTicker_;
  bool loaded_ = false;
  PositionListener positionListener_;
  StateListener stateListener_;
};

}  // namespace

// GStreamer starts with the first sound: it reads (on a first run, builds) its registry of
// plug-ins, which would hold up the window. Without it the app runs on, silent.
void registerAudioPlayer(const Registrar&) {
  Ports::provide<AudioPlayer>(std::make_shared<GstAudioPlayer>());
}

}  // namespace tessel::platform::gtk
