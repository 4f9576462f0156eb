/*
 * Runs the JavaScript tool through its helper process and checks what reaches the caller: values
 * turned into text, errors, time and memory limits, network access from scripts, and stored
 * scripts run by name. TfJsTest::run awaits one script and returns the raw text of its first
 * result part, while collecting log lines. The JsRunnerProcess tests find helpers in /proc by name
 * and parent process id, to check the helpers' restrictions and that stopping a run ends them. The
 * last test checks where the helper binary is looked up relative to the program directory.
 */
#include "quorix_app/core/tools/tf_js.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "quorix_app/core/tools/tool_guards.h"
#include "quorix_app/data/store/stores.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/cancellable.h"
#include "tessel/async/run_until.h"
#include "tessel/async/spawn.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::tools {
namespace {

using tessel::runUntil;
using tessel::store::Map;
using tessel::store::Value;
using tessel::testing::LoopbackServer;

class TfJsTest : public ::testing::Test {
 protected:
  std::string run(const std::string& code) {
    const ToolResult result =
        runUntil(tool.run(Map{{"code", code}}, {.log = [this](std::string line) { log.push_back(line); }}),
                 std::chrono::seconds(20));
    return result.value().at(0).raw;
  }

  // This tool keeps the default limits, which the memory test relies on; the time-limit tests
  // build their own tools with explicit limits.
  TfJs tool{JsRunner::ofThisProgram()};
  std::vector<std::string> log;
};

TEST_F(TfJsTest, GivesTheScriptsValueAsText) {
  const struct {
    const char* code;
    const char* text;
  } cases[] = {
      {"1+2", "3"},
      {"undefined", "null"},
      {"var x = 1;", "null"},
      {"'é' + [1, 2]", "é1,2"},
      {"({a: [1, 'b']})", R"({"a":[1,"b"]})"},
      {"throw new Error('boom')", "Error: boom"},
      {"syntax error", "SyntaxError: Unexpected identifier 'error'"},
      {"Promise.resolve(5)", "5"},
      {"new Promise((done) => setTimeout(() => done('later'), 20))", "later"},
  };
  // undefined and code that is only a statement both give "null", and objects become JSON. Thrown
  // errors and syntax errors come back as message text instead of failing, and promises are
  // awaited for their settled value.
  for (const auto& each : cases) EXPECT_EQ(run(each.code), each.text) << each.code;
  // The first case logs the localized verb with the code, followed by the resulting text.
  EXPECT_EQ(log.front(), tessel::l10n::LibL10n::current().execute() + " JavaScript: 1+2");
  EXPECT_EQ(log.at(1), "3");
}

// A thrown error becomes result text, but a rejected promise fails the whole run, with the
// rejection in the error message.
TEST_F(TfJsTest, ARejectedPromiseFailsTheRun) {
  try {
    run("Promise.reject(new Error('no'))");
    FAIL() << "a rejected promise must fail";
  } catch (const tessel::Error& error) {
    EXPECT_STREQ(error.what(), "Promise rejected: Error: no");
  }
}

TEST_F(TfJsTest, AnEndlessScriptIsStoppedWhileTheLoopRuns) {
  // A 1000 ms limit, which the error message reports as "1 s".
  TfJs limited({JsRunner::ofThisProgram().path, std::chrono::milliseconds(1000)});
  int ticks = 0;
  const GSourceFunc tick = [](gpointer count) -> gboolean {
    ++*static_cast<int*>(count);
    return G_SOURCE_CONTINUE;
  };
  // A 10 ms GLib timer counts ticks while the script runs, so more than 50 ticks over the 1 s wait
  // show that waiting on the helper does not block the main loop.
  const guint ticker = g_timeout_add(10, tick, &ticks);
  try {
    runUntil(limited.run(Map{{"code", "while (true) {}"}}, {}));
    FAIL() << "an endless script must be stopped";
  } catch (const tessel::Error& error) {
    EXPECT_STREQ(error.what(), "The script ran past its time limit of 1 s and was stopped");
  }
  // The timer source is removed here so that it does not outlive `ticks` on the stack.
  g_source_remove(ticker);
  EXPECT_GT(ticks, 50) << "the main loop kept running";
}

TEST_F(TfJsTest, AScriptThatHoardsMemoryIsStopped) {
  try {
    // Each pushed object refers back to the array, so memory grows until the helper's 512 MiB
    // limit stops the script.
    run("const all = []; for (;;) all.push({all});");
    FAIL() << "the memory limit must stop the script";
  } catch (const tessel::Error& error) {
    EXPECT_STREQ(error.what(), "The script used more than its 512 MiB of memory");
  }
}

TEST_F(TfJsTest, ScriptsReachTheNetwork) {
  LoopbackServer server;
  server.handle("/data", [](SoupServerMessage* message) {
    LoopbackServer::reply(message, 200,
                          std::string(soup_server_message_get_method(message)) + " " +
                              LoopbackServer::requestHeader(message, "X-Token"));
  });
  const std::string url = server.url("/data");
  // The server answers with plain text, so the script sees status 200, content type text/plain and
  // ok as true.
  EXPECT_EQ(run("fetch('" + url +
                "', {method: 'post', headers: {'X-Token': 't'}}).then((r) => r.status + ' ' + "
                "r.headers.get('Content-Type') + ' ' + r.ok).then(async (head) => head)"),
            "200 text/plain true");
  EXPECT_EQ(run("fetch('" + url + "', {headers: {'X-Token': 't'}}).then((r) => r.text())"),
            "GET t");
  // XMLHttpRequest also works; no X-Token is sent, so the reply is "PUT " with a trailing space.
  EXPECT_EQ(run("new Promise((done) => { const request = new XMLHttpRequest();"
                "request.onload = () => done(request.status + ' ' + request.responseText);"
                "request.open('PUT', '" +
                url + "'); request.send('x'); })"),
            "200 PUT ");
  // A fetch that cannot connect rejects its promise, and that fails the run like any rejection.
  EXPECT_THROW(run("fetch('http://127.0.0.1:9/')"), tessel::Error);
}

// What a script may ask of the network and hand back is bounded, and what cannot finish
// ends at once instead of at the time limit.
TEST_F(TfJsTest, ScriptsCannotSmuggleRequestsOrFloodOrStallTheApp) {
  LoopbackServer server;
  int requests = 0;
  server.handle("/", [&requests](SoupServerMessage* message) {
    ++requests;
    LoopbackServer::reply(message, 200, "ok");
  });
  const std::string smuggled = "fetch('" + server.url("/") +
                               "', {method: 'GET / HTTP/1.1\\r\\nHost: x\\r\\n\\r\\nGET'})"
                               ".then(() => 'sent', (error) => String(error))";
  // The bad method is refused inside the script as a TypeError that the script catches, so the
  // server receives no request.
  EXPECT_EQ(run(smuggled), "TypeError: Invalid method: a method is made of letters only");
  EXPECT_EQ(requests, 0);

  // 3 << 20 is 3,145,728 two-byte characters, about 6 MiB, far above toolResultLimit.
  const std::string flood = run("'é'.repeat(3 << 20)");
  // The text is cut to near the limit on a character boundary, so it stays valid UTF-8, and it
  // ends with a note of how many bytes were left out.
  EXPECT_LE(flood.size(), toolResultLimit + 100);
  EXPECT_TRUE(flood.starts_with("éé"));
  EXPECT_TRUE(flood.ends_with("more bytes were left out]")) << flood.substr(flood.size() - 80);
  EXPECT_TRUE(g_utf8_validate(flood.data(), static_cast<gssize>(flood.size()), nullptr));

  // A 20 s limit combined with the 10 s check below shows that these scripts end on their own
  // rather than at the time limit.
  TfJs limited({JsRunner::ofThisProgram().path, std::chrono::seconds(20)});
  auto runLimited = [&limited](const std::string& code) {
    const auto started = std::chrono::steady_clock::now();
    std::string outcome;
    try {
      outcome = runUntil(limited.run(Map{{"code", code}}, {})).value().at(0).raw;
    } catch (const tessel::Error& error) {
      outcome = std::string("failed: ") + error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << code;
    return outcome;
  };
  // Both toJSON and toString throw, so neither a resolved nor a rejected value can become text,
  // and the run fails with that message.
  EXPECT_EQ(runLimited("Promise.resolve({toJSON() { throw 1; }, toString() { throw 2; }})"),
            "failed: The result cannot be turned into text");
  EXPECT_EQ(runLimited("Promise.reject({toJSON() { throw 1; }, toString() { throw 2; }})"),
            "failed: The result cannot be turned into text");
  for (const char* wasm :
       {"WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))",
        "WebAssembly.instantiate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))"}) {
    // WebAssembly is not defined in the helper, so both calls end in a ReferenceError that comes
    // back as result text.
    EXPECT_EQ(runLimited(wasm), "ReferenceError: Can't find variable: WebAssembly");
  }
}

// The helper starts with none of the app's variables beyond language and proxy.
TEST(JsRunnerProcess, GetsAMinimalEnvironment) {
  // A secret-like variable and LANG are set in this process; the env output must then contain LANG
  // but not the secret.
  g_setenv("QUORIX_TEST_API_KEY", "sk-secret", TRUE);
  g_setenv("LANG", "C.UTF-8", TRUE);
  // runJs is given /usr/bin/env as its command, and its output lists the environment that command
  // received.
  const std::string environment = runUntil(runJs({"/usr/bin/env"}, ""));
  g_unsetenv("QUORIX_TEST_API_KEY");
  EXPECT_EQ(environment.find("sk-secret"), std::string::npos);
  EXPECT_NE(environment.find("LANG=C.UTF-8"), std::string::npos) << environment;
}

// The /proc status of each helper this process started that is still running.
std::vector<std::string> runningHelpers() {
  std::vector<std::string> helpers;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  // If /proc cannot be opened, the loop ends at once and no helpers are reported.
  while (const char* entry = proc ? g_dir_read_name(proc) : nullptr) {
    gchar* text = nullptr;
    const std::string path = std::string("/proc/") + entry + "/status";
    if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) continue;
    std::string status = text;
    g_free(text);
    // A killed helper stays a zombie until it is reaped; it runs no more.
    if (status.find("Name:\tquorix_js_runne") != std::string::npos &&
        status.find("PPid:\t" + std::to_string(getpid()) + "\n") != std::string::npos &&
        status.find("State:\tZ") == std::string::npos) {
      // The name is matched on "quorix_js_runne" because Linux keeps only 15 characters of a
      // process name, and the trailing newline after the parent id stops a longer pid from
      // matching.
      helpers.push_back(std::move(status));
    }
  }
  if (proc) g_dir_close(proc);
  return helpers;
}

// The helper of a running script, as /proc shows it: no new privileges and a system-call
// filter.
TEST(JsRunnerProcess, RunsWithoutNewPrivilegesBehindAFilter) {
  // Whether a helper of ours has restricted itself yet.
  auto helperRestricted = [] {
    return std::ranges::any_of(runningHelpers(), [](const std::string& status) {
      // Seccomp mode 2 in /proc status means a filter is installed.
      return status.find("NoNewPrivs:\t1") != std::string::npos &&
             status.find("Seccomp:\t2") != std::string::npos;
    });
  };
  TfJs tool{JsRunner::ofThisProgram()};
  ToolResult result;
  // The run is spawned instead of awaited, so the test can inspect the helper during the script's
  // 1.5 s wait.
  tessel::spawn([](TfJs* tool, ToolResult* out) -> tessel::Task<void> {
    *out =
        co_await tool->run(Map{{"code", "new Promise((done) => setTimeout(() => done(1), 1500))"}},
                           {});
  }(&tool, &result));
  EXPECT_NO_THROW(tessel::testing::waitUntil(helperRestricted, std::chrono::seconds(10)));
  // Waiting for the result keeps `tool` and `result` alive until the spawned task has written to
  // them.
  tessel::testing::waitUntil([&result] { return result.has_value(); }, std::chrono::seconds(10));
}

TEST(JsRunnerProcess, StoppingARunKillsItsHelperAtOnce) {
  TfJs tool{JsRunner::ofThisProgram()};
  tessel::Cancellable stop;
  bool stopped = false;
  tessel::spawn([](TfJs* tool, GCancellable* cancelled, bool* stopped) -> tessel::Task<void> {
    try {
      co_await tool->run(Map{{"code", "while (true) {}"}}, {.cancelled = cancelled});
    } catch (const tessel::CancelledError&) {
      *stopped = true;
    }
  }(&tool, stop.get(), &stopped));
  // The test cancels only after a helper has been seen, then waits both for the CancelledError and
  // for no helper to be left running.
  tessel::testing::waitUntil([] { return !runningHelpers().empty(); });
  stop.cancel();
  tessel::testing::waitUntil([&stopped] { return stopped; });
  tessel::testing::waitUntil([] { return runningHelpers().empty(); });
}

TEST_F(TfJsTest, StoredScriptsRunByName) {
  auto& box = store::Stores::tool().box();
  // A script stored under "_jsScripts_" plus its name appears by that name in the tool
  // description.
  runUntil(box.put("_jsScripts_answer", "40 + 2"));
  EXPECT_NE(tool.description().find("in this tool:\nanswer\n\nYou need"), std::string::npos);
  EXPECT_EQ(tool.details(Map{{"scriptName", "answer"}}).at(0).text, "40 + 2")
      << "the person sees the script that would run";

  const ToolResult byName = runUntil(tool.run(Map{{"scriptName", "answer"}}, {}));
  EXPECT_EQ(byName.value().at(0).raw, "42");
  // An unknown script name and non-string code both give a falsy result instead of throwing.
  EXPECT_FALSE(runUntil(tool.run(Map{{"scriptName", "missing"}}, {})));
  EXPECT_FALSE(runUntil(tool.run(Map{{"code", 5}}, {})));
  runUntil(box.remove("_jsScripts_answer"));
  // With no stored scripts, the list section is empty and only the blank lines shown remain.
  EXPECT_EQ(tool.description(),
            "This tool has a quickjs runtime, you can generate some JS code to run, \n"
            "like calculation and etc.\n\n\n\nYou need to return the value user wanted at end.\n");
}

// A build tree keeps the helper beside the program; an installed tree in its helper folder.
TEST(JsRunnerLookup, FindsTheHelperBesideTheProgramElseInTheInstalledLayout) {
  tessel::testing::TempDir tree;
  const auto program = tree.path() / "bin";
  std::filesystem::create_directories(program);
  // With no helper in bin, the lookup goes to libexec/quorix under the parent of the program
  // directory.
  EXPECT_EQ(helperPathFor(program), (tree.path() / "libexec/quorix/quorix_js_runner").string());

  // Any file named quorix_js_runner beside the program, here a single byte, is chosen over the
  // installed layout.
  std::ofstream(program / "quorix_js_runner").put('\n');
  EXPECT_EQ(helperPathFor(program), (program / "quorix_js_runner").string());
}

}  // namespace
}  // namespace quorix::tools
