#include "quorix_app/view/transcript/transcript_view.h"

#include <webkit2/webkit2.h>

#include <array>
#include <utility>

#include "tessel/async/gio_call.h"
#include "tessel/async/spawn.h"
#include "tessel/error/error.h"
#include "tessel/json/sink.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"

namespace quorix::view {
namespace {

namespace schemes = transcript_schemes;
using tessel::ObjectRef;
using tessel::Task;

constexpr const char* messageHandler = "quorix";
// The page's scripts, in the order they run: the renderers before the page that uses them.
constexpr std::array pageScripts{"katex/katex.js", "highlight/highlight.js", "transcript.js"};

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

template <class T, class ToVariant>
GVariant* listOf(const std::vector<T>& values, ToVariant toVariant) {
  Args list;
  for (size_t index = 0; index < values.size(); ++index) {
    list.add(std::to_string(index).c_str(), toVariant(values[index]));
  }
  return list.end();
}

GVariant* stringList(const std::vector<std::string>& values) {
  return listOf(values, [](const std::string& value) { return Args::text(value); });
}

// All blocks of a chat go as one JSON text: a long chat as variants took several times
// longer to hand to the page than to parse there.
std::string blocksJson(const std::vector<TranscriptBlock>& blocks) {
  tessel::json::TextSink out;
  out.beginArray();
  for (const TranscriptBlock& block : blocks) {
    out.beginObject();
    for (const auto& [name, text] : {std::pair{"id", &block.id},
                                     {"roleClass", &block.roleClass},
                                     {"roleSign", &block.roleSign},
                                     {"roleColor", &block.roleColor},
                                     {"html", &block.html}}) {
      out.key(name);
      out.text(*text);
    }
    out.key("inProgress");
    out.boolean(block.inProgress);
    out.key("toolLine");
    out.boolean(block.toolLine);
    out.key("actions");
    out.beginArray();
    for (const std::string& action : block.actions) out.text(action);
    out.endArray();
    out.endObject();
  }
  out.endArray();
  return out.take();
}

Task<void> runInPage(ObjectRef<WebKitWebView> view, const char* body, VariantPtr arguments,
                     ObjectRef<GCancellable> cancellable) {
  const auto result = co_await tessel::gioCall(
      [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
        webkit_web_view_call_async_javascript_function(view.get(), body, -1, arguments.get(),
                                                       TranscriptView::worldName, nullptr, cancel,
                                                       callback, data);
      },
      cancellable.get());
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(view.get(), result.get(), &error);
  if (value) g_object_unref(value);
  tessel::throwIfError(error);
}

// Calls that nobody waits for log their failure.
Task<void> runLogged(ObjectRef<WebKitWebView> view, const char* body, VariantPtr arguments,
                     ObjectRef<GCancellable> cancellable) {
  try {
    co_await runInPage(std::move(view), body, std::move(arguments), std::move(cancellable));
  } catch (const tessel::CancelledError&) {
  } catch (const tessel::Error&) {
    tessel::Loggers::app().warning(std::string("Transcript call failed: ") + body,
                                   std::current_exception());
  }
}

Task<void> nothing() { co_return; }

std::string stringProperty(JSCValue* object, const char* name) {
  const auto property = ObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(property.get())) return {};
  gchar* text = jsc_value_to_string(property.get());
  std::string result(text);
  g_free(text);
  return result;
}

double numberProperty(JSCValue* object, const char* name) {
  const auto property = ObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  return jsc_value_is_number(property.get()) ? jsc_value_to_double(property.get()) : 0;
}

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  auto& view = *static_cast<TranscriptView*>(self);
  TranscriptAction action{stringProperty(message, "action"), stringProperty(message, "id"),
                          stringProperty(message, "value"), numberProperty(message, "number")};
  // The page names images by address; the app hears of the source, or of the failure.
  if (action.name == "image") {
    const auto source = view.imageSource(action.value);
    if (!source) return;
    action.value = *source;
  } else if (action.name == "imageError") {
    action.value = view.imageFailure(action.value).value_or("");
  }
  view.signalAction().emit(action);
}

// The page is loaded once; after that nothing navigates. A clicked link that got this far
// (the page hands clicks over itself) goes to the browser.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  const bool linkClick = webkit_navigation_action_get_navigation_type(navigation) ==
                         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !linkClick &&
      uri == schemes::pageUri) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (linkClick) {
    static_cast<TranscriptView*>(self)->signalAction().emit(TranscriptAction{"link", "", uri, 0});
  }
  return TRUE;
}

// Keeps the entries that copy or select; the rest would navigate or save.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* each = items; each; each = each->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(each->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;
}

ObjectRef<WebKitWebContext> newContext(std::shared_ptr<schemes::ImageSources> images) {
  auto context = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  schemes::registerResourceScheme(context.get());
  schemes::registerImageScheme(context.get(), std::move(images));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  for (const char* scheme : {schemes::resourceScheme, schemes::imageScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  return context;
}

ObjectRef<WebKitUserContentManager> newContentManager() {
  auto manager = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const char* script : pageScripts) {
    WebKitUserScript* userScript = webkit_user_script_new_for_world(
        schemes::bundledText(script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, TranscriptView::worldName, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), userScript);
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
  return ObjectRef<WebKitSettings>::adopt(webkit_settings_new_with_settings(
      "enable-javascript-markup", FALSE, "enable-developer-extras", developerExtras,
      "enable-write-console-messages-to-stdout", developerExtras, "enable-html5-local-storage",
      FALSE, "enable-page-cache", FALSE, "enable-webgl", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr));
}

}  // namespace

TranscriptView::TranscriptView() : images_(std::make_shared<schemes::ImageSources>()) {
  const auto context = newContext(images_);
  const auto content = newContentManager();
  const auto settings = newSettings();
  webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                          "user-content-manager", content.get(), "settings",
                                          settings.get(), nullptr));
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(webView_, &transparent);

  g_signal_connect(content.get(), "script-message-received::quorix", G_CALLBACK(onScriptMessage),
                   this);
  webkit_user_content_manager_register_script_message_handler_in_world(content.get(),
                                                                       messageHandler, worldName);
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(webView_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(
      webView_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        static_cast<TranscriptView*>(self)->reloadPage();
      }),
      this);
  action_.connect(sigc::mem_fun(*this, &TranscriptView::onMessage));

  Gtk::Widget* view = Glib::wrap(GTK_WIDGET(webView_));
  add(*Gtk::manage(view));
  view->show();
  webkit_web_view_load_uri(webView_, schemes::pageUri);
}

TranscriptView::~TranscriptView() {
  if (updateTick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), updateTick_);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webView_), this);
  g_signal_handlers_disconnect_by_data(webView_, this);
}

void TranscriptView::onMessage(const TranscriptAction& action) {
  if (action.name == "ready") onPageReady();
  if (action.name == "link") openLink(action.value);
}

void TranscriptView::reloadPage() {
  tessel::Loggers::app().warning("The transcript page's process ended; loading it again");
  ready_ = false;
  updates_.clear();
  webkit_web_view_load_uri(webView_, schemes::pageUri);
  pageReset_.emit();
}

void TranscriptView::onPageReady() {
  ready_ = true;
  for (PendingCall& waiting : std::exchange(pending_, {})) {
    send(waiting.body, std::move(waiting.arguments));
  }
}

// Only web and mail addresses leave the page, whatever a message managed to link to.
void TranscriptView::openLink(const std::string& url) {
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  const std::string name = scheme ? scheme : "";
  g_free(scheme);
  if (name != "http" && name != "https" && name != "mailto") {
    tessel::Loggers::app().warning("Refused to open link: " + url);
    return;
  }
  tessel::spawn(tessel::platform::Ports::get<tessel::platform::UrlOpener>().openUrl(url));
}

void TranscriptView::call(const char* body, GVariant* arguments) {
  send(body, VariantPtr(arguments ? g_variant_ref_sink(arguments) : nullptr));
}

void TranscriptView::send(const char* body, VariantPtr arguments) {
  if (!ready_) {
    pending_.push_back({body, std::move(arguments)});
    return;
  }
  tessel::spawn(runLogged(ObjectRef<WebKitWebView>::ref(webView_), body, std::move(arguments),
                          ObjectRef<GCancellable>::ref(cancellable_.get())));
}

Task<void> TranscriptView::callAndWait(const char* body, GVariant* arguments) {
  // Before the page is there, there is nothing to wait for: the call runs when it comes.
  if (!ready_) {
    call(body, arguments);
    return nothing();
  }
  return runInPage(ObjectRef<WebKitWebView>::ref(webView_), body,
                   VariantPtr(arguments ? g_variant_ref_sink(arguments) : nullptr),
                   ObjectRef<GCancellable>::ref(cancellable_.get()));
}

void TranscriptView::setBlocks(const std::vector<TranscriptBlock>& blocks, bool keepScroll) {
  updates_.clear();
  call("transcript.setBlocks(JSON.parse(blocks), keepScroll)",
       Args().add("blocks", blocksJson(blocks)).add("keepScroll", keepScroll).end());
}

void TranscriptView::updateBlock(const std::string& id, BodySource body) {
  updates_[id] = std::move(body);
  if (updateTick_) return;
  updateTick_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        return static_cast<TranscriptView*>(self)->flushUpdates();
      },
      this, nullptr);
}

bool TranscriptView::flushUpdates() {
  for (auto& [id, body] : std::exchange(updates_, {})) {
    std::optional<std::string> html = body();
    if (html)
      call("transcript.updateBlock(id, html)", Args().add("id", id).add("html", *html).end());
  }
  updateTick_ = 0;
  return G_SOURCE_REMOVE;
}

void TranscriptView::setBodies(const std::vector<std::pair<std::string, std::string>>& bodies) {
  tessel::json::TextSink out;
  out.beginObject();
  for (const auto& [id, html] : bodies) {
    out.key(id);
    out.text(html);
  }
  out.endObject();
  call("transcript.setBodies(JSON.parse(bodies))", Args().add("bodies", out.take()).end());
}

void TranscriptView::setInProgress(const std::string& id, bool inProgress) {
  call("transcript.setInProgress(id, inProgress)",
       Args().add("id", id).add("inProgress", inProgress).end());
}

void TranscriptView::setLabels(const std::map<std::string, std::string>& labels) {
  Args texts;
  for (const auto& [name, label] : labels) texts.add(name.c_str(), label);
  call("transcript.setLabels(labels)", Args().add("labels", texts.end()).end());
}

void TranscriptView::setHiddenActions(const std::vector<std::string>& actions) {
  call("transcript.setHiddenActions(actions)", Args().add("actions", stringList(actions)).end());
}

void TranscriptView::setTheme(bool dark, const std::string& accentColor) {
  call("transcript.setTheme(dark, accent)",
       Args().add("dark", dark).add("accent", accentColor).end());
}

void TranscriptView::setSoftWrap(bool wrap) {
  call("transcript.setSoftWrap(wrap)", Args().add("wrap", wrap).end());
}

void TranscriptView::setFabAutoHide(bool enabled) {
  call("transcript.setFabAutoHide(enabled)", Args().add("enabled", enabled).end());
}

void TranscriptView::refreshFab() { call("transcript.refreshFab()", nullptr); }

void TranscriptView::setAudioState(const std::string& audioId, bool playing, double position) {
  call("transcript.setAudio(id, playing, position)",
       Args().add("id", audioId).add("playing", playing).add("position", position).end());
}

Task<void> TranscriptView::scrollToBottom() {
  return callAndWait("return transcript.scrollToBottom()", nullptr);
}

Task<void> TranscriptView::scrollToTop() {
  return callAndWait("return transcript.scrollToTop()", nullptr);
}

std::string TranscriptView::imageUrl(const std::string& source) { return images_->urlFor(source); }

std::optional<std::string> TranscriptView::imageSource(const std::string& url) const {
  return images_->sourceOf(url);
}

std::optional<std::string> TranscriptView::imageFailure(const std::string& url) const {
  return images_->failureOf(url);
}

}  // namespace quorix::view
