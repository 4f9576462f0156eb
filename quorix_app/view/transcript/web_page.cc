/*
 * Builds the web views the transcript pages live in and runs code in their script world.
 * newWebView combines a fresh ephemeral context that serves the resource and image schemes, a
 * content manager that injects bundled scripts in order, and restrictive settings. runInPage and
 * runBundledScript wrap WebKit's async JavaScript calls in tessel tasks through gioCall, turning a
 * GError into an exception.
 */
#include "quorix_app/view/transcript/web_page.h"

#include <webkit2/webkit2.h>

#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"

namespace quorix::view::web_page {
namespace {

namespace schemes = transcript_schemes;
using tessel::ObjectRef;

ObjectRef<WebKitWebContext> newContext(std::shared_ptr<schemes::ImageSources> images) {
  // An ephemeral context keeps no website data on disk; each view gets its own, so the images it
  // serves are those of its own page.
  auto context = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  schemes::registerResourceScheme(context.get());
  schemes::registerImageScheme(context.get(), std::move(images));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Both schemes are marked secure and CORS-enabled, so a page loaded from one may fetch from the
  // other.
  for (const char* scheme : {schemes::resourceScheme, schemes::imageScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  return context;
}

ObjectRef<WebKitUserContentManager> newContentManager(std::span<const char* const> scripts) {
  auto manager = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const char* script : scripts) {
    // Top frame only, at document end, in the named world: the scripts see the finished document,
    // and their globals stay apart from anything in the page's main world.
    WebKitUserScript* userScript = webkit_user_script_new_for_world(
        schemes::bundledText(script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, worldName, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), userScript);
    // The manager keeps its own reference, so this one is dropped.
    webkit_user_script_unref(userScript);
  }
  return manager;
}

ObjectRef<WebKitSettings> newSettings() {
#ifdef NDEBUG
  constexpr gboolean developerExtras = FALSE;
#else
  constexpr gboolean developerExtras = TRUE;
#endif
  // Debug builds print the page's console, where its script errors go.
  auto settings = ObjectRef<WebKitSettings>::adopt(webkit_settings_new_with_settings(
      "enable-javascript-markup", FALSE, "enable-developer-extras", developerExtras,
      "enable-write-console-messages-to-stdout", developerExtras, "enable-html5-local-storage",
      FALSE, "enable-page-cache", FALSE, "enable-webgl", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr));
  // With compositing off, hardware acceleration is set to never, so WebKit does not enter
  // accelerated compositing.
  if (!compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

}  // namespace

WebKitWebView* newWebView(std::shared_ptr<schemes::ImageSources> images,
                          std::span<const char* const> scripts) {
  const auto context = newContext(std::move(images));
  const auto content = newContentManager(scripts);
  const auto settings = newSettings();
  // The view takes its own references to context, manager and settings, so the ObjectRefs here may
  // drop theirs on return.
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                      "user-content-manager", content.get(), "settings",
                                      settings.get(), nullptr));
}

tessel::Task<ObjectRef<JSCValue>> runInPage(ObjectRef<WebKitWebView> view, const char* body,
                                            VariantPtr arguments,
                                            ObjectRef<GCancellable> cancellable) {
  // The lambda captures by reference; the coroutine frame outlives the co_await, so view, body and
  // arguments stay valid until WebKit calls back.
  const auto result = co_await tessel::gioCall(
      [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
        // A length of -1 makes WebKit read body up to its terminating NUL.
        webkit_web_view_call_async_javascript_function(view.get(), body, -1, arguments.get(),
                                                       worldName, nullptr, cancel, callback, data);
      },
      cancellable.get());
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(view.get(), result.get(), &error);
  // An error, cancellation included, is thrown here; otherwise the finish call's new reference is
  // adopted.
  tessel::throwIfError(error);
  co_return ObjectRef<JSCValue>::adopt(value);
}

tessel::Task<void> runBundledScript(ObjectRef<WebKitWebView> view, const char* name,
                                    ObjectRef<GCancellable> cancellable) {
  const std::string source = schemes::bundledText(name);
  // The URI names the script in error messages, e.g. "x.js" shows as the resource scheme followed
  // by ":///x.js".
  const std::string uri = std::string(schemes::resourceScheme) + ":///" + name;
  const auto result = co_await tessel::gioCall(
      [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
        webkit_web_view_evaluate_javascript(view.get(), source.data(),
                                            static_cast<gssize>(source.size()), worldName,
                                            uri.c_str(), cancel, callback, data);
      },
      cancellable.get());
  GError* error = nullptr;
  // The completion value is adopted only so that it is released; the script's result is not used.
  const auto completion = ObjectRef<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(view.get(), result.get(), &error));
  tessel::throwIfError(error);
}

}  // namespace quorix::view::web_page
