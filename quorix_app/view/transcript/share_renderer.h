#pragma once

#include <gtkmm/offscreenwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "quorix_app/view/transcript/transcript_view.h"
#include "tessel/async/task.h"

namespace quorix::view {

// A conversation laid out for one picture: a title over the messages and a footer.
struct SharePage {
  std::string title;
  std::vector<TranscriptBlock> blocks;
  std::string footer;
  bool dark = false;
};

// Draws `page` in a web view of its own that is never on screen, `width` logical pixels
// wide and as tall as the page, at the display's scale, and returns the picture as PNG.
// The page loads only the images `images` hands out and lets it fetch.
class ShareRenderer {
 public:
  static constexpr int width = 577;

  explicit ShareRenderer(std::shared_ptr<transcript_schemes::ImageSources> images);
  ShareRenderer(const ShareRenderer&) = delete;
  ShareRenderer& operator=(const ShareRenderer&) = delete;
  ~ShareRenderer();

  tessel::Task<std::string> renderPng(SharePage page);

  WebKitWebView* webView() { return webView_.get(); }

 private:
  tessel::Task<void> loadPage();
  void onLoadChanged(int event);

  Gtk::OffscreenWindow window_;
  tessel::ObjectRef<WebKitWebView> webView_;
  tessel::Cancellable cancellable_;
  // The wait for the page to load, while it lasts.
  GTask* loading_ = nullptr;
};

}  // namespace quorix::view
