/*
 * Hosts the transcript page in a WebKit view and bridges it both ways: setters turn blocks, bodies
 * and settings into named-argument calls run in the page's script world, and script messages come
 * back as TranscriptAction values on signalAction. startPage starts a page, possibly ahead of time
 * through preload, and a TranscriptView takes it over, replacing the early handlers with its own.
 * Calls made before the page reports "ready" wait in pending_ and run in order once it does, after
 * any renderer scripts their HTML needs. When the web process ends, the page loads again empty,
 * pending block updates and renderer flags are dropped, and signalPageReset tells the owner to set
 * everything again.
 */
#include "quorix_app/view/transcript/transcript_view.h"

#include <webkit2/webkit2.h>

#include <array>
#include <utility>

#include "tessel/async/gio_call.h"
#include "tessel/async/spawn.h"
#include "tessel/error/error.h"
#include "tessel/json/sink.h"
#include "tessel/log/logger.h"
#include "tessel/view/open_externally.h"

namespace quorix::view {
namespace {

namespace schemes = transcript_schemes;
using tessel::ObjectRef;
using tessel::Task;
using web_page::Args;

// Registered in startPage; the signal detail "::quorix" in both message connections must name this
// same handler, or no message arrives.
constexpr const char* messageHandler = "quorix";
// The page's own scripts, in the order they run; the renderers come when a piece needs them.
constexpr std::array pageScripts{"pieces.js", "pull_switch.js", "transcript.js"};

// Builds the positional object that stands in for a list on the bridge, e.g. {"a", "b"} becomes
// {"0": "a", "1": "b"}; toVariant makes each element's variant.
template <class T, class ToVariant>
GVariant* listOf(const std::vector<T>& values, ToVariant toVariant) {
  Args list;
  for (size_t index = 0; index < values.size(); ++index) {
    list.add(std::to_string(index).c_str(), toVariant(values[index]));
  }
  return list.end();
}

// Each string goes through Args::text, so broken UTF-8 in a name is repaired rather than making an
// invalid variant.
GVariant* stringList(const std::vector<std::string>& values) {
  return listOf(values, [](const std::string& value) { return Args::text(value); });
}

}  // namespace

// All blocks of a chat go as one JSON text: a long chat as variants took several times
// longer to hand to the page than to parse there.
std::string blocksJson(const std::vector<TranscriptBlock>& blocks) {
  tessel::json::TextSink out;
  out.beginArray();
  for (const TranscriptBlock& block : blocks) {
    out.beginObject();
    // Each text field is paired with its key through a pointer, so the loop writes them without
    // copying the block's strings; the keys come out in this list's order.
    for (const auto& [name, text] : {std::pair{"id", &block.id},
                                     {"roleClass", &block.roleClass},
                                     {"roleSign", &block.roleSign},
                                     {"roleColor", &block.roleColor},
                                     {"html", &block.html}}) {
      out.key(name);
      out.text(*text);
    }
    // The flags go as JSON booleans here, unlike the 0 or 1 that Args sends, since this text
    // reaches the page through JSON.parse.
    out.key("inProgress");
    out.boolean(block.inProgress);
    out.key("toolLine");
    out.boolean(block.toolLine);
    out.key("actions");
    out.beginArray();
    // The button names keep their left-to-right order as a JSON array.
    for (const std::string& action : block.actions) out.text(action);
    out.endArray();
    out.endObject();
  }
  out.endArray();
  return out.take();
}

namespace {

// Calls that nobody waits for log their failure.
Task<void> logFailure(Task<void> call, std::string what) {
  // A cancelled call is not logged; a tessel::Error is logged with `what` (the call's body or
  // script name) to tell which call failed, and the task then ends normally.
  try {
    co_await std::move(call);
  } catch (const tessel::CancelledError&) {
  } catch (const tessel::Error&) {
    tessel::Loggers::app().warning("Transcript call failed: " + what, std::current_exception());
  }
}

// An already finished task, for callAndWait to return when the call was only queued.
Task<void> nothing() { co_return; }

// Drops the JSCValue the page returned and keeps only completion and errors, so page calls fit
// Task<void>.
Task<void> discard(Task<ObjectRef<JSCValue>> call) { co_await std::move(call); }

// A missing or non-string property gives an empty string, so a malformed message yields an action
// with empty fields instead of failing.
std::string stringProperty(JSCValue* object, const char* name) {
  const auto property = ObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(property.get())) return {};
  // jsc_value_to_string returns a newly allocated copy, freed once it is in the std::string.
  gchar* text = jsc_value_to_string(property.get());
  std::string result(text);
  g_free(text);
  return result;
}

// A missing or non-number property reads as 0, the same as TranscriptAction's default.
double numberProperty(JSCValue* object, const char* name) {
  const auto property = ObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  return jsc_value_is_number(property.get()) ? jsc_value_to_double(property.get()) : 0;
}

// Turns each object the page posts to the handler into a TranscriptAction; anything that is not an
// object is dropped.
void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  auto& view = *static_cast<TranscriptView*>(self);
  TranscriptAction action{stringProperty(message, "action"), stringProperty(message, "id"),
                          stringProperty(message, "value"), numberProperty(message, "number")};
  // The page names images by address; the app hears of the source, or of the failure.
  if (action.name == "image") {
    // An address this view's ImageSources never handed out gives no source, and the action is
    // dropped instead of reaching listeners.
    const auto source = view.imageSource(action.value);
    if (!source) return;
    action.value = *source;
  } else if (action.name == "imageError") {
    // An unknown address gives an empty reason, but the imageError action is still emitted.
    action.value = view.imageFailure(action.value).value_or("");
  }
  // Every action, "ready" and "link" included, goes out on the signal; the view hears them itself
  // through onMessage, connected in the constructor.
  view.signalAction().emit(action);
}

// The page is loaded once; after that nothing navigates. A clicked link that got this far
// (the page hands clicks over itself) goes to the browser.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer self) {
  // Responses are left to WebKit's default handling by returning FALSE; only navigation and
  // new-window decisions are made here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  const bool linkClick = webkit_navigation_action_get_navigation_type(navigation) ==
                         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // Only a navigation to pageUri that is not a link click passes, such as the load_uri calls in
  // startPage and reloadPage; a clicked link to pageUri is still ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !linkClick &&
      uri == schemes::pageUri) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else is stopped, new-window requests included; a link click of either kind becomes
  // a "link" action, which onMessage passes to openLink for its scheme check.
  webkit_policy_decision_ignore(decision);
  if (linkClick) {
    static_cast<TranscriptView*>(self)->signalAction().emit(TranscriptAction{"link", "", uri, 0});
  }
  return TRUE;
}

// Keeps the entries that copy or select; the rest would navigate or save.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
  // Iterates over a copy because webkit_context_menu_remove changes the menu's own list.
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
  // TRUE when nothing is left keeps WebKit from showing an empty menu; otherwise FALSE lets the
  // trimmed menu show.
  return webkit_context_menu_get_n_items(menu) == 0;
}

// A page loading before any transcript shows it, which hears the page's "ready" and the loss
// of its process itself until a transcript takes it over.
struct StartedPage {
  // Handed to the image scheme of the page's context, and later shared with the TranscriptView
  // that takes the page.
  std::shared_ptr<schemes::ImageSources> images;
  // Our own reference.
  WebKitWebView* view = nullptr;
  // Set by onEarlyMessage and carried into ready_ at takeover.
  bool ready = false;
  // Set when the web process ends before takeover; the constructor then reloads.
  bool lost = false;
};

// Before takeover only "ready" matters; every other message is dropped, as no view exists yet to
// emit it on.
void onEarlyMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer page) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_object(message) && stringProperty(message, "action") == "ready") {
    static_cast<StartedPage*>(page)->ready = true;
  }
}

std::unique_ptr<StartedPage> startPage() {
  auto page = std::make_unique<StartedPage>();
  page->images = std::make_shared<schemes::ImageSources>();
  // g_object_ref_sink turns the floating reference into the one StartedPage::view owns; the
  // constructor drops it once the GTK container holds the widget.
  page->view = WEBKIT_WEB_VIEW(g_object_ref_sink(web_page::newWebView(page->images, pageScripts)));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(page->view);
  // Both early handlers take the StartedPage pointer as data, which lets the constructor remove
  // exactly these with g_signal_handlers_disconnect_by_data.
  g_signal_connect(content, "script-message-received::quorix", G_CALLBACK(onEarlyMessage),
                   page.get());
  // Registered in the page's world, the same world newWebView injects the page scripts into, so
  // those scripts can post to it.
  webkit_user_content_manager_register_script_message_handler_in_world(content, messageHandler,
                                                                       web_page::worldName);
  g_signal_connect(page->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                  gpointer page) { static_cast<StartedPage*>(page)->lost = true; }),
                   page.get());
  webkit_web_view_load_uri(page->view, schemes::pageUri);
  return page;
}

// At most one preloaded page at a time, kept in a function-local static.
std::unique_ptr<StartedPage>& preloadedPage() {
  static std::unique_ptr<StartedPage> page;
  return page;
}

}  // namespace

void TranscriptView::preload() {
  // A second preload before any view takes the page does nothing.
  if (!preloadedPage()) preloadedPage() = startPage();
}

bool TranscriptView::preloadReady() { return preloadedPage() && preloadedPage()->ready; }

TranscriptView::TranscriptView() {
  // Takes the preloaded page and leaves none, so the next view or preload starts a fresh page.
  std::unique_ptr<StartedPage> page = std::exchange(preloadedPage(), nullptr);
  if (!page) page = startPage();
  images_ = page->images;
  webView_ = page->view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webView_);
  // Removes the early "ready" and termination handlers before the view's own are connected; `page`
  // still lives here, so its address still matches their data.
  g_signal_handlers_disconnect_by_data(content, page.get());
  g_signal_handlers_disconnect_by_data(webView_, page.get());
  // The colour comes from the toplevel window, so it is taken again when the style or the window
  // the view sits in changes.
  showWindowBackground();
  signal_style_updated().connect(sigc::mem_fun(*this, &TranscriptView::showWindowBackground));
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { showWindowBackground(); });

  // The view's handlers take `this` as data, which lets the destructor remove them all by data.
  g_signal_connect(content, "script-message-received::quorix", G_CALLBACK(onScriptMessage), this);
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(webView_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(
      webView_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        static_cast<TranscriptView*>(self)->reloadPage();
      }),
      this);
  action_.connect(sigc::mem_fun(*this, &TranscriptView::onMessage));

  // Glib::wrap gives a C++ wrapper for the C widget; Gtk::manage lets the container own it.
  Gtk::Widget* view = Glib::wrap(GTK_WIDGET(webView_));
  add(*Gtk::manage(view));
  // Ours until the view held it.
  g_object_unref(webView_);
  view->show();
  // A "ready" heard before takeover went to onEarlyMessage and will never reach onMessage, so
  // without this copy the view's calls would wait in pending_.
  ready_ = page->ready;
  // A process lost before takeover is reloaded now, which also emits pageReset before any owner
  // can have connected.
  if (page->lost) reloadPage();
}

TranscriptView::~TranscriptView() {
  // Removes a scheduled frame tick and every handler carrying `this`, so none runs with a pointer
  // to a destroyed view.
  if (updateTick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), updateTick_);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webView_), this);
  g_signal_handlers_disconnect_by_data(webView_, this);
}

// The page is drawn on the window's background. Without compositing, WebKit never clears what
// a transparent view drew before: the view shows black and keeps old text under new. So the
// view takes the window's colour itself, while it is opaque.
void TranscriptView::showWindowBackground() {
  // Fully transparent unless an opaque window colour is found below, so with compositing the
  // window's background shows through the page.
  GdkRGBA background{0, 0, 0, 0};
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(gobj()));
  if (!web_page::compositing && GTK_IS_WINDOW(window)) {
    GtkStyleContext* style = gtk_widget_get_style_context(window);
    GdkRGBA* color = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color,
                          nullptr);
    // A colour with any transparency is not used, and the background stays fully transparent.
    if (color && color->alpha == 1) background = *color;
    gdk_rgba_free(color);
  }
  webkit_web_view_set_background_color(webView_, &background);
}

void TranscriptView::onMessage(const TranscriptAction& action) {
  if (action.name == "ready") onPageReady();
  if (action.name == "link") openLink(action.value);
}

// Connected to web-process-terminated; also called from the constructor for a page lost before
// takeover.
void TranscriptView::reloadPage() {
  tessel::Loggers::app().warning("The transcript page's process ended; loading it again");
  ready_ = false;
  // Queued block updates belong to the lost page; the owner sets everything again after pageReset.
  updates_.clear();
  // The new page has no renderer scripts, so each is flagged again when HTML that needs it
  // arrives.
  renderersWanted_ = {};
  webkit_web_view_load_uri(webView_, schemes::pageUri);
  pageReset_.emit();
}

void TranscriptView::onPageReady() {
  ready_ = true;
  // Renderers flagged while the page loaded go first, so the queued calls whose HTML needs them
  // find them in the page.
  for (size_t index = 0; index < renderersWanted_.size(); ++index) {
    if (renderersWanted_[index]) loadRenderer(index);
  }
  // std::exchange empties pending_ before sending, and ready_ is already true, so send runs each
  // call instead of queueing it again.
  for (PendingCall& waiting : std::exchange(pending_, {})) {
    send(waiting.body, std::move(waiting.arguments));
  }
}

// Only web and mail addresses leave the page, whatever a message managed to link to.
void TranscriptView::openLink(const std::string& url) {
  // g_uri_parse_scheme gives null for text with no valid scheme, such as a relative path, which
  // then counts as the empty scheme and is refused.
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  const std::string name = scheme ? scheme : "";
  g_free(scheme);
  if (name != "http" && name != "https" && name != "mailto") {
    tessel::Loggers::app().warning("Refused to open link: " + url);
    return;
  }
  tessel::view::openLink(*this, url);
}

void TranscriptView::call(const char* body, GVariant* arguments) {
  // g_variant_ref_sink takes over the floating variant that Args::end returns, so the VariantPtr
  // owns it.
  send(body, VariantPtr(arguments ? g_variant_ref_sink(arguments) : nullptr));
}

void TranscriptView::send(const char* body, VariantPtr arguments) {
  if (!ready_) {
    // `body` is kept as a pointer, not copied; every caller here passes a string literal.
    pending_.push_back({body, std::move(arguments)});
    return;
  }
  // Started and not awaited: calls leave in the order made, and a failure is only logged under the
  // call's body.
  tessel::spawn(logFailure(discard(web_page::runInPage(
                               ObjectRef<WebKitWebView>::ref(webView_), body, std::move(arguments),
                               ObjectRef<GCancellable>::ref(cancellable_.get()))),
                           body));
}

void TranscriptView::giveRenderersFor(std::string_view html) {
  for (size_t index = 0; index < renderersWanted_.size(); ++index) {
    // A renderer is wanted as soon as its marker appears anywhere in the HTML; e.g. two blocks
    // with the same marker load it once, since the flag is set on the first.
    if (renderersWanted_[index] ||
        html.find(page_renderers::renderers[index].marker) == std::string_view::npos) {
      continue;
    }
    renderersWanted_[index] = true;
    // Otherwise the page gets it when it is ready, before the calls waiting for it.
    if (ready_) loadRenderer(index);
  }
}

// The page runs what it is sent in the order it was sent, so the calls made after this one
// find the renderer there.
void TranscriptView::loadRenderer(size_t index) {
  // Not awaited, like send, so a renderer's failure is only logged under its script name.
  const char* script = page_renderers::renderers[index].script;
  tessel::spawn(
      logFailure(web_page::runBundledScript(ObjectRef<WebKitWebView>::ref(webView_), script,
                                            ObjectRef<GCancellable>::ref(cancellable_.get())),
                 script));
}

Task<void> TranscriptView::callAndWait(const char* body, GVariant* arguments) {
  // Before the page is there, there is nothing to wait for: the call runs when it comes.
  if (!ready_) {
    call(body, arguments);
    return nothing();
  }
  // Unlike send, a failure here reaches the caller that awaits the task instead of being logged.
  return discard(
      web_page::runInPage(ObjectRef<WebKitWebView>::ref(webView_), body,
                          VariantPtr(arguments ? g_variant_ref_sink(arguments) : nullptr),
                          ObjectRef<GCancellable>::ref(cancellable_.get())));
}

void TranscriptView::setBlocks(const std::vector<TranscriptBlock>& blocks, bool keepScroll,
                               Arrival arrival) {
  // Pending per-frame updates are for the blocks being replaced, so they are dropped rather than
  // applied over the new list.
  updates_.clear();
  // Renderers are sent before the setBlocks call so the page runs them first.
  for (const TranscriptBlock& block : blocks) giveRenderersFor(block.html);
  // inPlace goes to the page as an empty `from`.
  const std::string from = arrival == Arrival::fromAbove   ? "above"
                           : arrival == Arrival::fromBelow ? "below"
                                                           : "";
  call("transcript.setBlocks(JSON.parse(blocks), keepScroll, from)",
       Args()
           .add("blocks", blocksJson(blocks))
           .add("keepScroll", keepScroll)
           .add("from", from)
           .end());
}

void TranscriptView::updateBlock(const std::string& id, BodySource body) {
  // A second update for the same id before the next frame replaces the first source, so e.g. ten
  // pieces streamed in one frame render once.
  updates_[id] = std::move(body);
  // updateTick_ nonzero means a flush is already scheduled for the next frame.
  if (updateTick_) return;
  updateTick_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        return static_cast<TranscriptView*>(self)->flushUpdates();
      },
      this, nullptr);
}

bool TranscriptView::flushUpdates() {
  // Swapping updates_ out keeps the loop on a private map and leaves an empty one for later
  // updates.
  for (auto& [id, body] : std::exchange(updates_, {})) {
    // The source runs only now, at frame time; nullopt means no update for that block.
    std::optional<std::string> html = body();
    if (!html) continue;
    giveRenderersFor(*html);
    call("transcript.updateBlock(id, html)", Args().add("id", id).add("html", *html).end());
  }
  // Cleared before G_SOURCE_REMOVE ends this tick callback, so the next updateBlock adds a new
  // one.
  updateTick_ = 0;
  return G_SOURCE_REMOVE;
}

void TranscriptView::setBodies(const std::vector<std::pair<std::string, std::string>>& bodies) {
  // The bodies go as one JSON object keyed by block id, parsed in the page as with blocksJson.
  tessel::json::TextSink out;
  out.beginObject();
  for (const auto& [id, html] : bodies) {
    giveRenderersFor(html);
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
  // The labels go as a nested a{sv} object, one string entry per name.
  for (const auto& [name, label] : labels) texts.add(name.c_str(), label);
  call("transcript.setLabels(labels)", Args().add("labels", texts.end()).end());
}

void TranscriptView::setHiddenActions(const std::vector<std::string>& actions) {
  // The names go as an object keyed by position, as the bridge carries no lists.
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

// A null argument list gives the page call no named arguments.
void TranscriptView::refreshFab() { call("transcript.refreshFab()", nullptr); }

void TranscriptView::setPullSwitch(bool enabled) {
  call("transcript.setPullSwitch(enabled)", Args().add("enabled", enabled).end());
}

void TranscriptView::endPullSwitch() { call("transcript.endPullSwitch()", nullptr); }

void TranscriptView::setAudioState(const std::string& audioId, bool playing, double position) {
  call("transcript.setAudio(id, playing, position)",
       Args().add("id", audioId).add("playing", playing).add("position", position).end());
}

void TranscriptView::showMessage(const std::string& id, const std::string& mark) {
  call("transcript.showMessage(id, mark)", Args().add("id", id).add("mark", mark).end());
}

Task<void> TranscriptView::scrollToBottom() {
  // The `return` hands back the page's promise, so the task completes when the scroll animation
  // does.
  return callAndWait("return transcript.scrollToBottom()", nullptr);
}

Task<void> TranscriptView::scrollToTop() {
  return callAndWait("return transcript.scrollToTop()", nullptr);
}

// Registers `source` with the shared ImageSources that the page's image scheme serves from.
std::string TranscriptView::imageUrl(const std::string& source) { return images_->urlFor(source); }

std::optional<std::string> TranscriptView::imageSource(const std::string& url) const {
  return images_->sourceOf(url);
}

std::optional<std::string> TranscriptView::imageFailure(const std::string& url) const {
  return images_->failureOf(url);
}

}  // namespace quorix::view
