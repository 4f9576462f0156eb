/*
 * Runs one script in a fresh JavaScriptCore context and turns its result into an Outcome. The
 * constructor gives the context a __native object whose fetch, setTimeout and clearTimeout are
 * backed by libsoup and GLib timeouts, then evaluates the text helper and the web API script. run
 * wraps the code in runScript. A plain result comes back as text at once. A promise is waited for
 * by running loop_ until the script side calls settle, which lands in onSettled. Fetch answers and
 * timers are dispatched on that same default main context, so they only progress while run is
 * inside the loop.
 */
#include "script_run.h"

#include <libsoup/soup.h>

#include <memory>

#include "quorix_app/core/tools/tool_guards.h"
#include "web_api.h"

namespace quorix::js_runner {
namespace {

// The text form of a value: strings as they are, objects and arrays as JSON, nothing as
// null.
constexpr const char* textScript = R"JS(
globalThis.__text = function (value) {
  if (value === undefined || value === null) return 'null';
  if (typeof value === 'string') return value;
  if (value instanceof Error) return String(value);
  if (typeof value === 'object') {
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch (ignored) {}
  }
  return String(value);
};
)JS";

// Runs the code as one global script. Gives the result text, or undefined when the result
// is a promise that `settle` will report.
constexpr const char* runScript = R"JS(
(function (code, settle) {
  let value;
  try {
    value = (0, eval)(code);
  } catch (error) {
    return __text(error);
  }
  if (value instanceof Promise) {
    // A settled value that cannot become text still ends the run at once.
    const report = (fulfilled, settledValue) => {
      let text;
      try {
        text = __text(settledValue);
      } catch (error) {
        settle(false, 'The result cannot be turned into text');
        return;
      }
      settle(fulfilled, fulfilled ? text : 'Promise rejected: ' + text);
    };
    value.then((result) => report(true, result), (error) => report(false, error));
    return undefined;
  }
  return __text(value);
})
)JS";

// unique_ptr calls this only for a non-null pointer, so an OwnedValue that is still empty, like
// `text` in finish before a branch sets it, is fine to destroy.
struct ValueDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using OwnedValue = std::unique_ptr<JSCValue, ValueDeleter>;

std::string takeString(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// One request a script made, until its answer goes back to the script.
struct FetchCall {
  // Takes over `message`; holds its own references to the rest.
  FetchCall(JSCContext* context, SoupSession* session, SoupMessage* message, JSCValue* done)
      : context(JSC_CONTEXT(g_object_ref(context))),
        session(SOUP_SESSION(g_object_ref(session))),
        message(message),
        done(JSC_VALUE(g_object_ref(done))) {}
  // Copying is deleted because the destructor drops one reference to each of the four objects; two
  // copies would drop them twice.
  FetchCall(const FetchCall&) = delete;
  FetchCall& operator=(const FetchCall&) = delete;

  JSCContext* context;
  SoupSession* session;
  SoupMessage* message;
  JSCValue* done;

  ~FetchCall() {
    g_object_unref(message);
    g_object_unref(done);
    g_object_unref(session);
    g_object_unref(context);
  }

  // Ownership of the call is taken back first, so everything it holds is released however finish
  // ends. On an error the body is null: the script gets an empty headers object, empty text and
  // the error message as failure. On success failure stays empty.
  static void finish(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FetchCall> call(static_cast<FetchCall*>(data));
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(call->session, result, &error);
    OwnedValue headers(jsc_value_new_object(call->context, nullptr, nullptr));
    OwnedValue text;
    std::string failure;
    if (error) {
      failure = error->message;
      g_error_free(error);
      text.reset(jsc_value_new_string(call->context, ""));
    } else {
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, soup_message_get_response_headers(call->message));
      const char* name = nullptr;
      const char* value = nullptr;
      // Each header becomes a property. A name that appears twice, such as two Set-Cookie lines,
      // keeps only its last value, because each set overwrites the one before.
      while (soup_message_headers_iter_next(&iter, &name, &value)) {
        OwnedValue entry(jsc_value_new_string(call->context, value));
        jsc_value_object_set_property(headers.get(), name, entry.get());
      }
      text.reset(jsc_value_new_string_from_bytes(call->context, body));
      g_bytes_unref(body);
    }
    const char* reason = soup_message_get_reason_phrase(call->message);
    const std::string url = takeString(g_uri_to_string(soup_message_get_uri(call->message)));
    OwnedValue returned(jsc_value_function_call(
        call->done, G_TYPE_UINT, soup_message_get_status(call->message), G_TYPE_STRING,
        reason ? reason : "", G_TYPE_STRING, url.c_str(), JSC_TYPE_VALUE, headers.get(),
        JSC_TYPE_VALUE, text.get(), G_TYPE_STRING, failure.c_str(), G_TYPE_NONE));
    // A throw inside the callback is dropped here: it neither quits the loop nor stays pending on
    // the context.
    jsc_context_clear_exception(call->context);
  }
};

// Answers a request that was never sent.
void refuse(JSCValue* done, const char* url, const std::string& reason) {
  // Passes `done` the same six arguments finish does, with status 0, an empty reason, no headers,
  // no text and the reason as failure, so the script side handles a refused request like a failed
  // one.
  JSCContext* context = jsc_value_get_context(done);
  OwnedValue noHeaders(jsc_value_new_object(context, nullptr, nullptr));
  OwnedValue noText(jsc_value_new_string(context, ""));
  OwnedValue returned(jsc_value_function_call(
      done, G_TYPE_UINT, 0u, G_TYPE_STRING, "", G_TYPE_STRING, url, JSC_TYPE_VALUE, noHeaders.get(),
      JSC_TYPE_VALUE, noText.get(), G_TYPE_STRING, reason.c_str(), G_TYPE_NONE));
  jsc_context_clear_exception(context);
}

void fetch(const char* method, const char* url, JSCValue* headers, const char* body, JSCValue* done,
           gpointer session) {
  if (!tools::isMethodToken(method ? method : "")) {
    refuse(done, url, "Invalid method: a method is made of letters only");
    return;
  }
  // libsoup gives null when the URL cannot be parsed, so this path has no message to free.
  SoupMessage* message = soup_message_new(method, url);
  if (!message) {
    refuse(done, url, std::string("Invalid URL: ") + url);
    return;
  }
  SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
  // Each enumerable property becomes a header, its value turned into text by the engine. A header
  // argument that is not an object adds none. Replace drops an earlier header of the same name, so
  // of "Accept" and "accept" only the one enumerated later stays.
  if (jsc_value_is_object(headers)) {
    gchar** names = jsc_value_object_enumerate_properties(headers);
    for (gchar** name = names; name && *name; ++name) {
      OwnedValue value(jsc_value_object_get_property(headers, *name));
      soup_message_headers_replace(requestHeaders, *name,
                                   takeString(jsc_value_to_string(value.get())).c_str());
    }
    g_strfreev(names);
  }
  // A null or empty body sends none; strlen cuts the body at its first NUL byte, and no content
  // type is set.
  if (body && *body) {
    GBytes* bytes = g_bytes_new(body, strlen(body));
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
  }
  auto call = std::make_unique<FetchCall>(jsc_value_get_context(done), SOUP_SESSION(session),
                                          message, done);
  // The call owns itself until `finish`.
  soup_session_send_and_read_async(call->session, message, G_PRIORITY_DEFAULT, nullptr,
                                   &FetchCall::finish, call.release());
}

// Returning G_SOURCE_REMOVE makes every timer fire once; removing the source calls the
// g_object_unref given in setTimer, which drops the function's reference.
gboolean fireTimer(gpointer callback) {
  JSCValue* fn = JSC_VALUE(callback);
  OwnedValue returned(jsc_value_function_call(fn, G_TYPE_NONE));
  jsc_context_clear_exception(jsc_value_get_context(fn));
  return G_SOURCE_REMOVE;
}

// The delay is truncated to whole milliseconds: 1.9 gives 1, while zero, negatives and NaN (which
// fails ms > 0) give 0. The returned source id is the id the script passes to clearTimeout.
guint setTimer(JSCValue* fn, double ms) {
  const guint delay = ms > 0 ? static_cast<guint>(ms) : 0;
  return g_timeout_add_full(G_PRIORITY_DEFAULT, delay, &fireTimer, g_object_ref(fn),
                            g_object_unref);
}

// Ids below 1 are ignored, since GLib never hands out 0. An id whose timer has already fired finds
// no source, so nothing happens.
void clearTimer(double id) {
  if (id < 1) return;
  if (GSource* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id))) {
    g_source_destroy(source);
  }
}

void setFunction(JSCValue* object, const char* name, OwnedValue function) {
  jsc_value_object_set_property(object, name, function.get());
}

}  // namespace

// The fetch function owns the session: the session's reference is its user data, and
// g_object_unref releases it when the function is freed. __native is set before both scripts run,
// and the text helper runs first. Their results are discarded. An exception they leave on the
// context is what run reports as a failed start.
ScriptRun::ScriptRun() : context_(jsc_context_new()), loop_(g_main_loop_new(nullptr, FALSE)) {
  SoupSession* session = soup_session_new();
  OwnedValue native(jsc_value_new_object(context_, nullptr, nullptr));
  setFunction(native.get(), "fetch",
              OwnedValue(jsc_value_new_function(
                  context_, "fetch", G_CALLBACK(&fetch), session, g_object_unref, G_TYPE_NONE, 5,
                  G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE, G_TYPE_STRING, JSC_TYPE_VALUE)));
  setFunction(
      native.get(), "setTimeout",
      OwnedValue(jsc_value_new_function(context_, "setTimeout", G_CALLBACK(&setTimer), nullptr,
                                        nullptr, G_TYPE_UINT, 2, JSC_TYPE_VALUE, G_TYPE_DOUBLE)));
  setFunction(native.get(), "clearTimeout",
              OwnedValue(jsc_value_new_function(context_, "clearTimeout", G_CALLBACK(&clearTimer),
                                                nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_DOUBLE)));
  jsc_context_set_value(context_, "__native", native.get());
  OwnedValue text(jsc_context_evaluate(context_, textScript, -1));
  OwnedValue webApi(jsc_context_evaluate(context_, webApiScript, -1));
}

ScriptRun::~ScriptRun() {
  g_main_loop_unref(loop_);
  g_object_unref(context_);
}

void ScriptRun::onSettled(gboolean fulfilled, const char* text, gpointer self) {
  auto* run = static_cast<ScriptRun*>(self);
  run->settled_ = Outcome{static_cast<bool>(fulfilled), text};
  g_main_loop_quit(run->loop_);
}

Outcome ScriptRun::run(const std::string& code) {
  if (JSCException* broken = jsc_context_get_exception(context_)) {
    return {false,
            "The script engine failed to start: " + takeString(jsc_exception_to_string(broken))};
  }
  OwnedValue runner(jsc_context_evaluate(context_, runScript, -1));
  OwnedValue settle(jsc_value_new_function(context_, "settle", G_CALLBACK(&onSettled), this,
                                           nullptr, G_TYPE_NONE, 2, G_TYPE_BOOLEAN, G_TYPE_STRING));
  OwnedValue result(jsc_value_function_call(runner.get(), G_TYPE_STRING, code.c_str(),
                                            JSC_TYPE_VALUE, settle.get(), G_TYPE_NONE));
  // The script's own throws are caught inside runScript and come back as text; an exception here
  // escaped that catch, for example one thrown by __text itself.
  if (JSCException* failed = jsc_context_get_exception(context_)) {
    return {false, takeString(jsc_exception_to_string(failed))};
  }
  if (jsc_value_is_string(result.get())) {
    return {true, takeString(jsc_value_to_string(result.get()))};
  }
  // A promise: its callbacks run on the loop until it settles.
  if (!settled_) g_main_loop_run(loop_);
  return *settled_;
}

}  // namespace quorix::js_runner
