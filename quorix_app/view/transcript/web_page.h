#pragma once

#include <gio/gio.h>

#include <memory>
#include <span>
#include <string>

#include "quorix_app/view/transcript/transcript_schemes.h"
#include "tessel/async/task.h"
#include "tessel/utils/object_ref.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

// What every page of ours is made of: an ephemeral context that serves only our bundled
// files and the images it is handed, our scripts in their own world, and no page markup
// scripts, storage or navigation gestures.
namespace quorix::view::web_page {

// The script world the pages' code runs in.
inline constexpr const char* worldName = "quorix";

// Our pages draw without WebKit's compositing mode: its layers and GL context cost the web
// process some 90 MB, and a transcript has nothing that needs them.
inline constexpr bool compositing = false;

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Named arguments of one page call. The bridge carries objects, numbers and strings only:
// a flag goes as 0 or 1 and a list as an object keyed by position.
class Args {
 public:
  Args() { g_variant_builder_init(&builder_, G_VARIANT_TYPE_VARDICT); }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  ~Args() { g_variant_builder_clear(&builder_); }

  Args& add(const char* name, GVariant* value) {
    g_variant_builder_add(&builder_, "{sv}", name, value);
    return *this;
  }
  Args& add(const char* name, const std::string& value) { return add(name, text(value)); }
  Args& add(const char* name, bool value) { return add(name, g_variant_new_int32(value ? 1 : 0)); }
  // A literal would otherwise become a flag.
  Args& add(const char* name, const char* value) = delete;
  Args& add(const char* name, double value) { return add(name, g_variant_new_double(value)); }
  GVariant* end() { return g_variant_builder_end(&builder_); }

  // Message text may hold broken UTF-8, which a variant must not.
  static GVariant* text(const std::string& value) {
    gchar* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    GVariant* variant = g_variant_new_string(valid);
    g_free(valid);
    return variant;
  }

 private:
  GVariantBuilder builder_;
};

// A web view over a context of its own with `scripts` (bundled names) run in our world,
// in order, at the end of each document.
WebKitWebView* newWebView(std::shared_ptr<transcript_schemes::ImageSources> images,
                          std::span<const char* const> scripts);

// Runs `body` in our world of `view` with `arguments` (an a{sv}, or null) and waits for it,
// and for the promise it returns, if any; the value it ended with.
tessel::Task<tessel::ObjectRef<JSCValue>> runInPage(tessel::ObjectRef<WebKitWebView> view,
                                                    const char* body, VariantPtr arguments,
                                                    tessel::ObjectRef<GCancellable> cancellable);

// Runs the bundled script `name` in our world of `view` as a program of its own, so what it
// declares is global there, as with the scripts given to newWebView. Runs in the order of
// the calls made to the page around it.
tessel::Task<void> runBundledScript(tessel::ObjectRef<WebKitWebView> view, const char* name,
                                    tessel::ObjectRef<GCancellable> cancellable);

}  // namespace quorix::view::web_page
