/*
 * Exercises the tool-server client against the Node tool servers from support, over stdio as child
 * processes and over HTTP through HttpToolServer. Tests cover tool listing, every content kind,
 * progress, cancellation and time limits, elicitation, start failures, environment and working
 * folder, and a server lost mid-call. Helpers wrap connect and callTool in runUntil with outer
 * time limits, so a hung server fails a test instead of stalling it. Hooks passed at connect time
 * are how tests observe log lines, elicitation questions and lost-server reports.
 */
#include "quorix_app/core/mcp/mcp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "support/tool_servers.h"
#include "support/wait_until.h"
#include "tessel/async/cancellable.h"
#include "tessel/async/run_until.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"

namespace quorix::mcp {
namespace {

using namespace std::chrono_literals;
using tessel::runUntil;
using tessel::store::Map;
using tessel::store::Value;
using testing::everythingOverStdio;
using testing::HttpToolServer;

// Outer bound for connect, which includes starting the server process.
constexpr auto serverStart = 30s;

std::unique_ptr<Client> connectTo(Endpoint endpoint, ClientHooks hooks = {}) {
  return runUntil(Client::connect(std::move(endpoint), std::move(hooks)), serverStart);
}

// Two limits apply. `limit` is the client's own per-call limit and fails the call with its overdue
// message, while 30 s bounds the whole runUntil wait. With the 20 s default, the client's limit
// fires first.
CallResult call(Client& client, std::string name, Value arguments,
                std::function<void(Progress)> onProgress = {}, GCancellable* cancelled = nullptr,
                std::chrono::seconds limit = 20s) {
  return runUntil(client.callTool(std::move(name), std::move(arguments), std::move(onProgress),
                                  cancelled, limit),
                  30s);
}

// Joins the text of all content items with no separator between them.
std::string allText(const CallResult& result) {
  std::string text;
  for (const auto& item : result.content) text += item.text;
  return text;
}

bool offers(const Client& client, const std::string& name) {
  return std::any_of(client.tools().begin(), client.tools().end(),
                     [&name](const Tool& tool) { return tool.name == name; });
}

TEST(McpClient, StdioServerListsAndRunsToolsWithEveryKindOfResult) {
  auto client = connectTo(everythingOverStdio());
  EXPECT_FALSE(client->serverName().empty());
  for (const char* name : {"echo", "get-sum", "get-tiny-image", "get-structured-content"}) {
    EXPECT_TRUE(offers(*client, name)) << name;
  }

  EXPECT_EQ(allText(call(*client, "echo", Map{{"message", "hello"}})), "Echo: hello");

  const CallResult image = call(*client, "get-tiny-image", Map{});
  const auto png =
      std::find_if(image.content.begin(), image.content.end(),
                   [](const Content& item) { return item.kind == Content::Kind::image; });
  ASSERT_NE(png, image.content.end());
  EXPECT_EQ(png->mimeType, "image/png");
  // data holds decoded bytes, so the first four are the PNG file signature.
  EXPECT_EQ(png->data.substr(0, 4), "\x89PNG");

  const CallResult structured =
      call(*client, "get-structured-content", Map{{"location", "New York"}});
  ASSERT_TRUE(structured.structured.has_value());
  EXPECT_NE(structured.structured->find("temperature"), nullptr);

  // Asking for two links yields two resourceLink items, each with a uri.
  const CallResult links = call(*client, "get-resource-links", Map{{"count", 2}});
  EXPECT_EQ(std::count_if(links.content.begin(), links.content.end(),
                          [](const Content& item) {
                            return item.kind == Content::Kind::resourceLink && !item.uri.empty();
                          }),
            2);

  const CallResult embedded =
      call(*client, "get-resource-reference", Map{{"resourceType", "Text"}, {"resourceId", 1}});
  const auto resource =
      std::find_if(embedded.content.begin(), embedded.content.end(),
                   [](const Content& item) { return item.kind == Content::Kind::resource; });
  ASSERT_NE(resource, embedded.content.end());
  EXPECT_FALSE(resource->uri.empty());
  EXPECT_FALSE(resource->text.empty());

  // Arguments the tool refuses are the tool's error, for the model to read, not a failure.
  const CallResult refused =
      call(*client, "get-resource-reference", Map{{"resourceType", "neither"}, {"resourceId", 1}});
  EXPECT_TRUE(refused.isError);
  EXPECT_NE(allText(refused).find("resourceType"), std::string::npos);
}

TEST(McpClient, ProgressArrivesWhileTheCallRuns) {
  auto client = connectTo(everythingOverStdio());
  std::vector<Progress> seen;
  const CallResult done =
      call(*client, "trigger-long-running-operation", Map{{"duration", 0.3}, {"steps", 3}},
           [&seen](Progress progress) { seen.push_back(progress); });
  EXPECT_FALSE(done.isError);
  // One report per step, the last reporting 3 of a total of 3.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back().progress, 3);
  EXPECT_EQ(seen.back().total, 3);
}

TEST(McpClient, StoppedOrOverdueCallsEndAndTheServerGoesOn) {
  auto client = connectTo(everythingOverStdio());
  // Cancelling from inside the progress callback makes the call throw CancelledError specifically.
  tessel::Cancellable stop;
  // Stopped at its first progress.
  EXPECT_THROW(call(
                   *client, "trigger-long-running-operation", Map{{"duration", 20}, {"steps", 20}},
                   [&stop](Progress) { stop.cancel(); }, stop.get()),
               tessel::CancelledError);
  try {
    // A 1 s limit on a 20 s operation ends the call with a message naming the tool and the limit.
    call(*client, "trigger-long-running-operation", Map{{"duration", 20}, {"steps", 2}}, {},
         nullptr, 1s);
    ADD_FAILURE() << "the call outlived its time limit";
  } catch (const tessel::Error& overdue) {
    EXPECT_EQ(overdue.message(),
              "The tool \"trigger-long-running-operation\" did not finish within 1 s.");
  }
  // The same client still runs a call and answers a ping, so neither the stop nor the overrun
  // closed the session.
  EXPECT_EQ(allText(call(*client, "echo", Map{{"message", "still here"}})), "Echo: still here");
  runUntil(client->ping());
}

TEST(McpClient, ElicitationAnswersGetTheSchemaDefaults) {
  std::string asked;
  ClientHooks hooks;
  // Records the question and then answers from a coroutine that fills only name, leaving the other
  // schema fields to their defaults.
  hooks.elicit = [&asked](ElicitationRequest request) -> tessel::Task<ElicitationAnswer> {
    asked = request.message;
    return [](Value schema) -> tessel::Task<ElicitationAnswer> {
      EXPECT_NE(schema.find("properties"), nullptr);
      co_return ElicitationAnswer{ElicitationAnswer::Action::accept, Map{{"name", "Ada"}}};
    }(request.requestedSchema);
  };
  auto client = connectTo(everythingOverStdio(), hooks);
  const std::string text = allText(call(*client, "trigger-elicitation-request", Map{}));
  EXPECT_FALSE(asked.empty());
  EXPECT_NE(text.find("- Name: Ada"), std::string::npos) << text;
  // Left untouched, so the default went out.
  EXPECT_NE(text.find("- Favorite Integer: 42"), std::string::npos) << text;
}

TEST(McpClient, ServersThatCannotStartSayWhy) {
  std::vector<std::string> logged;
  ClientHooks hooks;
  hooks.log = [&logged](std::string line) { logged.push_back(std::move(line)); };
  struct Case {
    StdioEndpoint endpoint;
    std::string error;
  };
  // A missing command fails at start with its name in the message. A shell that writes to stderr
  // and exits 3 fails with that exit status, and its stderr line reaches the log hook.
  const std::vector<Case> cases{
      {{"quorix-no-such-server", {}, {}, {}},
       "Cannot start the tool server \"quorix-no-such-server\""},
      {{"sh", {"-c", "echo broken >&2; exit 3"}, {}, {}},
       "The tool server ended with exit status 3."},
  };
  for (const auto& [endpoint, error] : cases) {
    try {
      connectTo(endpoint, hooks);
      ADD_FAILURE() << endpoint.command << " connected";
    } catch (const tessel::Error& failed) {
      EXPECT_NE(failed.message().find(error), std::string::npos) << failed.message();
    }
  }
  EXPECT_NE(std::find(logged.begin(), logged.end(), "broken"), logged.end());
}

TEST(McpClient, StdioServerGetsItsEnvironmentAndFolder) {
  tessel::testing::TempDir folder;
  auto endpoint = everythingOverStdio();
  endpoint.environment["QUORIX_TOOL_TOKEN"] = "s3cret";
  endpoint.workingFolder = folder.path().string();
  // The script path is made relative to the working folder, so the server starts only if the
  // folder is applied. get-env then shows the variable was passed.
  endpoint.args[0] = std::filesystem::relative(endpoint.args[0], folder.path()).string();
  auto client = connectTo(endpoint);
  EXPECT_NE(allText(call(*client, "get-env", Map{})).find("s3cret"), std::string::npos);
}

TEST(McpClient, LostServerIsReportedOnceAndPendingCallsFail) {
  tessel::testing::TempDir folder;
  const std::string pidFile = folder / "pid";
  std::vector<std::string> reasons;
  ClientHooks hooks;
  hooks.lost = [&reasons](std::string reason) { reasons.push_back(std::move(reason)); };
  // The shell writes its own pid and then execs node, so the pid file holds the tool server's pid.
  auto client = connectTo(
      StdioEndpoint{"sh",
                    {"-c", "echo $$ > '" + pidFile + "'; exec node '" +
                               testing::toolServerScript("server-everything") + "' stdio"},
                    {},
                    {}},
      hooks);
  pid_t server = 0;
  std::ifstream(pidFile) >> server;
  ASSERT_GT(server, 0);
  try {
    // Killed while the call runs.
    call(*client, "trigger-long-running-operation", Map{{"duration", 20}, {"steps", 20}},
         [server](Progress) { kill(server, SIGKILL); });
    ADD_FAILURE() << "the call outlived its server";
  } catch (const tessel::Error& lost) {
    EXPECT_EQ(lost.message(), "The tool server was stopped by signal 9.");
  }
  tessel::testing::waitUntil([&reasons] { return !reasons.empty(); });
  // Runs the loop 50 ms more so a second report would show up; the expectation below requires
  // exactly one.
  tessel::testing::runFor(50ms);
  EXPECT_EQ(reasons, std::vector<std::string>{"The tool server was stopped by signal 9."});
}

TEST(McpClient, FilesystemServerReadsItsFolder) {
  tessel::testing::TempDir folder;
  std::ofstream(folder / "note.txt") << "from the test";
  auto client = connectTo(StdioEndpoint{
      "node", {testing::toolServerScript("server-filesystem"), folder.path().string()}, {}, {}});
  EXPECT_TRUE(offers(*client, "read_text_file"));
  // The folder passed as the server's argument is the one it may read.
  const CallResult read = call(*client, "read_text_file", Map{{"path", folder / "note.txt"}});
  EXPECT_FALSE(read.isError);
  EXPECT_NE(allText(read).find("from the test"), std::string::npos);
  // Outside its folder it refuses, as the tool's error.
  EXPECT_TRUE(call(*client, "read_text_file", Map{{"path", "/etc/hostname"}}).isError);
}

TEST(McpClient, StreamableHttpServerRunsToolsWithProgressAndElicitation) {
  HttpToolServer server("streamableHttp");
  ClientHooks hooks;
  // Declines every question, so the tool's text then says it was declined.
  hooks.elicit = [](ElicitationRequest) -> tessel::Task<ElicitationAnswer> {
    return []() -> tessel::Task<ElicitationAnswer> {
      co_return ElicitationAnswer{ElicitationAnswer::Action::decline, {}};
    }();
  };
  auto client = connectTo(HttpEndpoint{server.url("/mcp"), {}, {}, {}}, hooks);
  EXPECT_TRUE(offers(*client, "echo"));
  EXPECT_EQ(allText(call(*client, "echo", Map{{"message", "over http"}})), "Echo: over http");
  int steps = 0;
  call(*client, "trigger-long-running-operation", Map{{"duration", 0.2}, {"steps", 2}},
       [&steps](Progress) { ++steps; });
  EXPECT_EQ(steps, 2);
  EXPECT_NE(allText(call(*client, "trigger-elicitation-request", Map{})).find("declined"),
            std::string::npos);
  // Cancelling over HTTP also ends the call, and the same session then serves another call.
  tessel::Cancellable stop;
  EXPECT_THROW(call(
                   *client, "trigger-long-running-operation", Map{{"duration", 20}, {"steps", 20}},
                   [&stop](Progress) { stop.cancel(); }, stop.get()),
               tessel::CancelledError);
  EXPECT_EQ(allText(call(*client, "echo", Map{{"message", "again"}})), "Echo: again");
}

TEST(McpClient, OlderEventStreamServerIsReachedByFallingBack) {
  HttpToolServer server("sse");
  // The client reaches this server through its /sse address by falling back to the older
  // event-stream transport.
  auto client = connectTo(HttpEndpoint{server.url("/sse"), {}, {}, {}});
  EXPECT_EQ(allText(call(*client, "echo", Map{{"message", "old"}})), "Echo: old");
}

}  // namespace
}  // namespace quorix::mcp
