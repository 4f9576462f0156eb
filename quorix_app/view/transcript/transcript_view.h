#pragma once

#include <glib.h>
#include <gtkmm/bin.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorix_app/view/transcript/page_renderers.h"
#include "quorix_app/view/transcript/transcript_schemes.h"
#include "quorix_app/view/transcript/web_page.h"
#include "tessel/async/cancellable.h"
#include "tessel/async/task.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quorix::view {

using web_page::VariantPtr;

// One message as the page shows it.
struct TranscriptBlock {
  std::string id;
  // Names the role for the page's styles: "user", "assist", "system" or "tool".
  std::string roleClass;
  std::string roleSign;
  // A CSS colour.
  std::string roleColor;
  bool inProgress = false;
  // The body is one grey line cut with an ellipsis.
  bool toolLine = false;
  // Safe HTML: the page inserts it as it stands.
  std::string html;
  // The block's action buttons, left to right, each named as the action it posts (copy,
  // replay, edit, delete or freeCopy).
  std::vector<std::string> actions;
};

// The blocks as the pages take them: one JSON text.
std::string blocksJson(const std::vector<TranscriptBlock>& blocks);

// What the user did in the page.
struct TranscriptAction {
  // A block's button (copy, replay, edit, delete, freeCopy), or link, image, imageError,
  // audio, menu (the block's actions asked for by right click or long press), scroll or
  // switch (a pull past an end).
  std::string name;
  // The block it happened in, or the audio piece for "audio".
  std::string blockId;
  // The link of "link", the image's source of "image", why it did not load for
  // "imageError", "toggle" or "seek" for "audio", "previous" or "next" for "switch".
  std::string value;
  // The position of "seek" (0 to 1), the scroll offset of "scroll".
  double number = 0;
};

// A list of message blocks in a web view of its own: Markdown already turned into safe
// HTML goes in, the user's actions come out. The page runs no script but its own, loads
// nothing but its bundled files and the images it was handed, and never navigates.
class TranscriptView : public Gtk::Bin {
 public:
  // The script world the page's code runs in.
  static constexpr const char* worldName = web_page::worldName;

  // Takes over the page preload() started, or starts one.
  TranscriptView();
  TranscriptView(const TranscriptView&) = delete;
  TranscriptView& operator=(const TranscriptView&) = delete;
  ~TranscriptView() override;

  // Starts the next transcript's page before anything shows it, so that its web process
  // and scripts come up while the app opens its stores and builds its first screen.
  static void preload();
  // Whether the page preload() started has loaded and waits to be taken over.
  static bool preloadReady();

  // Where the blocks of another chat come in from: a chat reached by pulling past the top
  // arrives from above, one reached past the bottom from below.
  enum class Arrival { inPlace, fromAbove, fromBelow };
  // Shows `blocks` in place of the ones shown; at the top of the list unless `keepScroll`.
  void setBlocks(const std::vector<TranscriptBlock>& blocks, bool keepScroll,
                 Arrival arrival = Arrival::inPlace);
  // Replaces the body of one block. Updates wait for the next frame, so a block changes at
  // most once per frame however often it is updated, and `body` is made then, once: a
  // streamed answer is rendered per frame, not per piece. No body, no update.
  using BodySource = std::function<std::optional<std::string>()>;
  void updateBlock(const std::string& id, BodySource body);
  // Replaces the bodies of several blocks at once, by block id.
  void setBodies(const std::vector<std::pair<std::string, std::string>>& bodies);
  void setInProgress(const std::string& id, bool inProgress);
  // Tooltips by action name, and the page's own texts: toTop, toBottom, imageError, and
  // secondsShort, where {n} stands for the seconds of thinking so far.
  void setLabels(const std::map<std::string, std::string>& labels);
  // Actions left out of every block's bar until called again.
  void setHiddenActions(const std::vector<std::string>& actions);
  void setTheme(bool dark, const std::string& accentColor);
  // Whether code with a language wraps its long lines instead of scrolling sideways.
  void setSoftWrap(bool wrap);
  // Whether the jump button comes back when the list scrolls.
  void setFabAutoHide(bool enabled);
  void refreshFab();
  // Whether pulling past the top or the bottom asks, by the action "switch" with the value
  // "previous" or "next", for the neighbouring chat; endPullSwitch answers that it was done.
  void setPullSwitch(bool enabled);
  void endPullSwitch();
  void setAudioState(const std::string& audioId, bool playing, double position);
  // Animates to the end (the end as it is when the animation stops) and completes then.
  tessel::Task<void> scrollToBottom();
  tessel::Task<void> scrollToTop();
  // Brings the block `id` to the middle of the view, built first, with the first text in it
  // that reads `mark` (ignoring case) marked for a moment.
  void showMessage(const std::string& id, const std::string& mark);

  // The address the page shows the image at `source` (a local path or an http address)
  // by. The page only ever names images by these addresses.
  std::string imageUrl(const std::string& source);
  // The source behind an address imageUrl gave out, and why it did not load if it did not.
  std::optional<std::string> imageSource(const std::string& url) const;
  std::optional<std::string> imageFailure(const std::string& url) const;
  // Whether the page has shown the image at `source`.
  bool imageShown(const std::string& source) const { return images_->served(source); }

  sigc::signal<void(const TranscriptAction&)>& signalAction() { return action_; }
  // The page was lost (its process ended) and is loading again, empty: everything it showed
  // must be set again.
  sigc::signal<void()>& signalPageReset() { return pageReset_; }

  WebKitWebView* webView() { return webView_; }
  // The page has loaded and runs the calls made to it.
  bool ready() const { return ready_; }

 private:
  struct PendingCall {
    const char* body;
    VariantPtr arguments;
  };

  void onPageReady();
  void reloadPage();
  void showWindowBackground();
  // Sends the page, ahead of the call that hands it `html`, the renderers that draw its
  // pieces and that it was not given yet.
  void giveRenderersFor(std::string_view html);
  void loadRenderer(size_t index);
  // Calls `body` in the page's world with `arguments` (a new a{sv}, or null) once the page
  // is ready; calls run in the order they were made.
  void call(const char* body, GVariant* arguments);
  void send(const char* body, VariantPtr arguments);
  tessel::Task<void> callAndWait(const char* body, GVariant* arguments);
  bool flushUpdates();
  void onMessage(const TranscriptAction& action);
  void openLink(const std::string& url);

  std::shared_ptr<transcript_schemes::ImageSources> images_;
  WebKitWebView* webView_ = nullptr;
  tessel::Cancellable cancellable_;
  bool ready_ = false;
  // By position in page_renderers::renderers: given to this page, or to be given when it is
  // ready. A page loaded again has none.
  std::array<bool, page_renderers::renderers.size()> renderersWanted_{};
  std::vector<PendingCall> pending_;
  std::map<std::string, BodySource> updates_;
  guint updateTick_ = 0;
  sigc::signal<void(const TranscriptAction&)> action_;
  sigc::signal<void()> pageReset_;
};

}  // namespace quorix::view
