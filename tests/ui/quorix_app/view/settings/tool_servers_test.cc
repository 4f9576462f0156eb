/*
 * Exercises external tool servers end to end: adding them from pasted JSON, from the add form or
 * at a web address, confirming a command line before it runs, choosing per tool whether it is off,
 * asked about or always allowed, answering a server's form request, and stopping a long call. The
 * fixture registers the built-in tools together with the server hub's tools, sends server
 * permission questions to the home UI, and starts the hub in SetUp. TearDown removes every server
 * and stops the hub. Model turns come from a fake service whose queued streams script each tool
 * call, and its recorded requests show what was offered and what the tools answered.
 */
#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/textview.h>
#include <handy.h>

#include <fstream>
#include <sstream>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/tool_servers/server_hub.h"
#include "quorix_app/core/tool_servers/server_store.h"
#include "quorix_app/core/tool_servers/server_tool_calls.h"
#include "quorix_app/core/tool_servers/tool_sources.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/elicitation_dialog.h"
#include "quorix_app/view/settings/tool_page.h"
#include "support/dialog_driver.h"
#include "support/pref_rows_driver.h"
#include "support/temp_dir.h"
#include "support/tool_servers.h"
#include "tessel/json/json.h"
#include "tessel/view/app_theme.h"
#include "ui/quorix_app/view/settings/tools_test.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::runUntil;
using tessel::store::List;
using tessel::store::Value;
using tessel::testing::buttonLabelled;
using tessel::testing::findEvery;
using tessel::testing::openDialogTitled;
using tessel::testing::waitUntil;
using tool_servers::ServerHub;
using tool_servers::ServerState;

// Every test uses this one shared hub, which is why TearDown clears its servers.
ServerHub& hub() { return ServerHub::shared(); }

// A real tool server from npm added on the tool page, its tools called by a loopback model in
// a real window: asked about with server, tool and arguments, answered, stopped.
class ToolServersTest : public testing::ToolsTest {
 protected:
  ToolServersTest() : ToolsTest(true, tools::JsRunner::ofThisProgram()) {}
  void SetUp() override {
    ToolsTest::SetUp();
    useFakeService();
    // Server tool calls ask for permission through the home UI, passing the request and a
    // cancellable, which opens the dialog the tests answer.
    auto servers = std::make_shared<tool_servers::ServerToolCalls>(
        hub(), [](tools::PermissionRequest request, GCancellable* cancelled) {
          return home::ui().askToolPermission(std::move(request), cancelled);
        });
    // Built-in tools and server tools are registered as one combined source for the chats.
    tools::ToolCalls::registerTools(std::make_shared<tool_servers::ToolSources>(
        tools::OpenAIFuncCalls::builtIn(&home::askToolConfirm, {},
                                        tools::JsRunner::ofThisProgram()),
        std::move(servers)));
    hub().start();
  }
  void TearDown() override {
    // Each server is removed through the store before the hub stops, so the next test starts with
    // no saved servers.
    for (const std::string& name : hub().names()) runUntil(tool_servers::removeServer(name));
    hub().stop();
    ToolsTest::TearDown();
  }

  // The name the person reads for the server's tool `name`.
  static std::string shownTool(const std::string& name) {
    for (const tool_servers::ReadyTool& ready : hub().readyTools()) {
      // A tool without a title is shown by its name; the permission dialogs and choice boxes show
      // this same text.
      if (ready.tool->name == name) return ready.tool->title.empty() ? name : ready.tool->title;
    }
    // Records a failure but still returns the name, so the test can go on.
    ADD_FAILURE() << "no tool " << name;
    return name;
  }
  void screenshotBothThemes(Gtk::Window& window, const std::string& name) {
    // Light and then dark, each after a 300 ms run so the theme change settles, then back to light
    // for whatever follows.
    for (const bool dark : {false, true}) {
      tessel::view::applyTheme(
          0xFF3584E4, dark ? tessel::view::ThemeMode::dark : tessel::view::ThemeMode::light);
      tessel::testing::runFor(std::chrono::milliseconds(300));
      tessel::testing::waitUntilDrawn(window);
      tessel::testing::saveScreenshot(window, name + (dark ? "_dark" : "_light"));
    }
    tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::light);
  }

  // Adds the server from npm as though its command line had been agreed to, and waits
  // until it is ready.
  static void addEverything() {
    tool_servers::ServerEntry entry{.name = "everything",
                                    .endpoint = testing::everythingOverStdio()};
    // Storing the entry's own command line as confirmed skips the confirmation question, so the
    // server starts without a dialog.
    entry.confirmedCommand = tool_servers::commandLine(entry);
    runUntil(tool_servers::saveServer(entry));
    // Thirty seconds gives the server program time to start.
    waitUntil([] { return hub().statusOf("everything")->value().state == ServerState::ready; },
              std::chrono::seconds(30));
  }
  // The widget of type W under `root` whose accessible name is `name`.
  template <class W>
  static W& named(Gtk::Widget& root, const std::string& name) {
    W* found = nullptr;
    // Polls until a match exists, since the widget may appear after the call that adds it; with
    // several matches the last one found is returned.
    waitUntil([&] {
      for (W* each : findEvery<W>(root)) {
        if (each->get_accessible()->get_name() == name) found = each;
      }
      return found != nullptr;
    });
    return *found;
  }
  // The tool names request `index` offered.
  std::vector<std::string> offeredBy(size_t index) const {
    std::vector<std::string> names;
    const Value request = tessel::json::parse(service_.requests().at(index).body);
    // Expects the request to have a tools key; request 0 is the first one sent for a chat.
    for (const Value& tool : request.find("tools")->as<List>())
      names.push_back(tool.find("function")->find("name")->as<std::string>());
    return names;
  }

  tessel::testing::TempDir dir_;
};

bool showsText(Gtk::Widget& root, const std::string& text) {
  // Only an exact match of a label's or text view's whole text counts; a longer text that contains
  // `text` does not.
  for (Gtk::Label* label : findEvery<Gtk::Label>(root)) {
    if (label->get_text() == text) return true;
  }
  for (Gtk::TextView* view : findEvery<Gtk::TextView>(root)) {
    if (view->get_buffer()->get_text() == text) return true;
  }
  return false;
}

std::string fileText(const std::string& path) {
  // Reads the whole file; a file not yet written gives an empty string.
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(ToolServersTest, APastedServersToolRunsWhenAllowedAndStopsWhenStopped) {
  // The server's input is kept on its way in, to see what the app told it.
  const std::string received = dir_ / "received.jsonl";
  // Shaped like an mcpServers paste: sh runs tee to copy the server's input into the received
  // file, then execs node on the server script; $0 and $1 are the two arguments after the script
  // text.
  const Value pasted = Value(tessel::store::Map{
      {"mcpServers",
       tessel::store::Map{
           {"everything",
            tessel::store::Map{{"command", "sh"},
                               {"args", List{"-c", R"(tee "$0" | exec node "$1" stdio)", received,
                                             testing::toolServerScript("server-everything")}}}}}}});
  openSettings(SettingsTab::tool);
  auto& page = dynamic_cast<ToolPage&>(tab(SettingsTab::tool));
  tessel::testing::activate(tessel::testing::rowTitled(page, l10n.pasteServersJson()));
  tessel::testing::answerInput(openDialogTitled(l10n.pasteServersJson()),
                               tessel::json::write(pasted));

  // The program runs only once the person has seen its whole command line.
  Gtk::MessageDialog& question = openDialogTitled(l10n.confirmCommandTitle());
  // Until the person agrees, the server waits in needsConfirmation and its program does not run.
  EXPECT_EQ(hub().statusOf("everything")->value().state, ServerState::needsConfirmation);
  // The dialog shows the whole command line with shell quoting, the script text in single quotes.
  EXPECT_TRUE(showsText(question, "sh -c 'tee \"$0\" | exec node \"$1\" stdio' " + received + " " +
                                      testing::toolServerScript("server-everything")));
  screenshotBothThemes(question, "tool_servers_confirm");
  buttonLabelled(question, l10n.runProgram()).clicked();
  tessel::testing::waitUntilDialogsClosed();
  waitUntil([] { return hub().statusOf("everything")->value().state == ServerState::ready; },
            std::chrono::seconds(30));

  // The server's row says it is ready and lists its tools, each with its choice.
  const std::string echo = shownTool("echo");
  // Finds the echo tool's choice box by its accessible name; it is null until the row lists the
  // server's tools.
  const auto echoChoice = [&page, &echo] {
    for (Gtk::ComboBoxText* choice : findEvery<Gtk::ComboBoxText>(page)) {
      if (choice->get_accessible()->get_name() == l10n.toolChoiceFmt(echo)) return choice;
    }
    return static_cast<Gtk::ComboBoxText*>(nullptr);
  };
  waitUntil([&echoChoice] { return echoChoice() != nullptr; });
  // A newly added server's tools start on Ask.
  EXPECT_EQ(echoChoice()->get_active_text(), l10n.ask());
  Gtk::ListBoxRow& row = tessel::testing::rowTitled(page, "everything");
  hdy_expander_row_set_expanded(HDY_EXPANDER_ROW(row.gobj()), true);
  // The subtitle gives the number of tools the hub has ready.
  EXPECT_EQ(std::string(hdy_expander_row_get_subtitle(HDY_EXPANDER_ROW(row.gobj()))),
            l10n.serverReady(static_cast<int64_t>(hub().readyTools().size())));
  screenshotBothThemes(window_, "tool_servers_page");
  settings().bar().backButton().clicked();

  // The dialog names server, tool and arguments; the result reaches the next request.
  service_.enqueue("/chat/completions",
                   tessel::testing::FakeModelService::toolCallStream(
                       {{"e", "everything__echo", R"({"message":"hello there"})"}}));
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf({"Echoed."}));
  sendInNewChat("Echo please");
  Gtk::MessageDialog& permission =
      openDialogTitled(l10n.toolPermissionTitle(l10n.toolFromServer("everything", echo)));
  EXPECT_TRUE(showsText(permission, "hello there"));
  screenshotBothThemes(permission, "tool_servers_permission");
  buttonLabelled(permission, l10n.allowOnce()).clicked();
  waitUntilIdle(std::chrono::seconds(20));
  // Two requests: the one that drew the call and the one that carried its result.
  ASSERT_EQ(service_.requests().size(), 2u);
  EXPECT_EQ(toolAnswersOf(1), std::vector<std::string>{"Echo: hello there"});

  // Stop mid-call tells the server, and the model hears nothing more.
  const std::string longTool = shownTool("trigger-long-running-operation");
  // Sixty steps over sixty seconds keeps the call running long enough to watch its progress and
  // stop it.
  service_.enqueue(
      "/chat/completions",
      tessel::testing::FakeModelService::toolCallStream(
          {{"l", "everything__trigger-long-running-operation", R"({"duration":60,"steps":60})"}}));
  sendInNewChat("Take your time");
  Gtk::MessageDialog& again =
      openDialogTitled(l10n.toolPermissionTitle(l10n.toolFromServer("everything", longTool)));
  buttonLabelled(again, l10n.allowOnce()).clicked();
  // The chat is kept now because it is checked after the stop.
  const store::ChatRef chat = home::home().curChat();
  // The call shows how far it got while it runs.
  waitUntil(
      [&chat] {
        const auto& items = *chat->items;
        // The last item is the tool's, and its text shows progress of 2 of 60.
        return items.back().role == chat::ChatRole::tool &&
               items.back().content.at(0).raw.find(l10n.progressOf("2", "60")) != std::string::npos;
      },
      std::chrono::seconds(15));
  screenshotBothThemes(window_, "tool_servers_progress");
  // While an answer runs this button stops it.
  HomePage::shown()->inputBar().sendButton().clicked();
  waitUntilIdle(std::chrono::seconds(20));
  // The tool's item ends with the stopped-call text.
  EXPECT_EQ(chat->items->back().content.at(0).raw, tools::stoppedToolCall);
  // The tee copy shows that the app sent the server a cancellation notice.
  waitUntil([&received] {
    return fileText(received).find("\"notifications/cancelled\"") != std::string::npos;
  });
  // Only the third request went out, the one that drew the long call; none followed the stop.
  EXPECT_EQ(service_.requests().size(), 3u) << "nothing more went to the model";
}

// Always allow runs at once, Off is neither offered nor run, Ask asks; a picture the tool
// gives shows in the chat and goes on to the model.
TEST_F(ToolServersTest, TheChoiceOnThePageDecidesWhetherAToolIsOfferedAndAsked) {
  addEverything();
  openSettings(SettingsTab::tool);
  Gtk::Widget& page = tab(SettingsTab::tool);
  // alwaysAllow and off are the ids of the choice box entries; the wait below checks the server
  // entry stored both.
  named<Gtk::ComboBoxText>(page, l10n.toolChoiceFmt(shownTool("echo")))
      .set_active_id("alwaysAllow");
  named<Gtk::ComboBoxText>(page, l10n.toolChoiceFmt(shownTool("get-sum"))).set_active_id("off");
  waitUntil([] {
    const tool_servers::ServerEntry* entry = hub().entryOf("everything");
    return entry->choiceFor("echo") == tool_servers::ToolChoice::alwaysAllow &&
           entry->choiceFor("get-sum") == tool_servers::ToolChoice::off;
  });
  settings().bar().backButton().clicked();

  // Three calls in one round: echo runs without a question, get-sum is off, and get-tiny-image is
  // on Ask, so the one dialog that opens is for it.
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::toolCallStream(
                                            {{"e", "everything__echo", R"({"message":"at once"})"},
                                             {"s", "everything__get-sum", R"({"a":1,"b":2})"},
                                             {"i", "everything__get-tiny-image", "{}"}}));
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf({"Seen."}));
  sendInNewChat("Show me");
  Gtk::MessageDialog& permission = openDialogTitled(
      l10n.toolPermissionTitle(l10n.toolFromServer("everything", shownTool("get-tiny-image"))));
  buttonLabelled(permission, l10n.allowOnce()).clicked();
  waitUntilIdle(std::chrono::seconds(20));

  // The first request shows what was offered: echo is there and the switched-off get-sum is not.
  const std::vector<std::string> offered = offeredBy(0);
  EXPECT_NE(std::ranges::find(offered, "everything__echo"), offered.end());
  EXPECT_EQ(std::ranges::find(offered, "everything__get-sum"), offered.end());
  const std::vector<std::string> answers = toolAnswersOf(1);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], "Echo: at once");
  // An off tool that the model calls anyway is answered with the switched-off text and not run.
  EXPECT_EQ(answers[1], tools::switchedOffTool);
  // The image tool's text answer only notes that a picture was shown; the picture itself travels
  // in a later message.
  EXPECT_NE(answers[2].find("[An image was shown to the user.]"), std::string::npos) << answers[2];
  // The picture itself follows the round's answers, where the model can see it.
  const Value next = tessel::json::parse(service_.requests().at(1).body);
  // The last message of the second request is a user message with a caption part and a data URL
  // part.
  const Value& pictures = next.find("messages")->as<List>().back();
  EXPECT_EQ(pictures.find("role")->as<std::string>(), "user");
  const List& parts = pictures.find("content")->as<List>();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].find("text")->as<std::string>(),
            "Pictures from the tool call i (everything__get-tiny-image):");
  EXPECT_TRUE(parts[1]
                  .find("image_url")
                  ->find("url")
                  ->as<std::string>()
                  .starts_with("data:image/png;base64,"));
  // The chat keeps the image as content of a tool item.
  bool picture = false;
  for (const chat::ChatHistoryItem& item : *home::home().curChat()->items) {
    for (const chat::ChatContent& piece : item.content) {
      picture |= item.role == chat::ChatRole::tool && piece.type == chat::ChatContentType::image;
    }
  }
  EXPECT_TRUE(picture) << "the picture is in the tool's answer";
  screenshotBothThemes(window_, "tool_servers_picture");
}

TEST_F(ToolServersTest, AServersFormIsFilledInFromItsSchema) {
  const Value schema = tessel::json::parse(R"({"type": "object", "properties": {
      "name": {"type": "string", "title": "Your name"},
      "age": {"type": "integer", "title": "Age", "default": 30},
      "colour": {"type": "string", "title": "Colour", "enum": ["r", "g"],
                 "enumNames": ["Red", "Green"], "default": "g"},
      "news": {"type": "boolean", "title": "Send news", "default": true}},
      "required": ["name"]})");
  // Started holds the running question, so the test can drive the dialog and read the answer
  // later.
  tessel::testing::Started<mcp::ElicitationAnswer> asked(
      askElicitation(&window_, "everything", {"Who are you?", schema}));
  Gtk::MessageDialog& form = openDialogTitled(l10n.elicitationTitle("everything"));
  // Schema defaults fill the fields; the enum shows its enumNames label but answers with its
  // value.
  EXPECT_EQ(named<Gtk::Entry>(form, "Age").get_text(), "30");
  EXPECT_EQ(named<Gtk::ComboBoxText>(form, "Colour").get_active_text(), "Green");
  EXPECT_TRUE(named<Gtk::CheckButton>(form, "Send news").get_active());
  screenshotBothThemes(form, "tool_servers_form");

  // A required field left empty, or a number that does not read, keeps the form open.
  named<Gtk::Entry>(form, "Age").set_text("thirty");
  buttonLabelled(form, l10n.accept()).clicked();
  waitUntil([&form] { return showsText(form, l10n.emptyFields("Your name")); });
  EXPECT_FALSE(asked.done());
  named<Gtk::Entry>(form, "Your name").set_text("Ada");
  buttonLabelled(form, l10n.accept()).clicked();
  waitUntil([&form] { return showsText(form, l10n.notANumber("Age")); });
  EXPECT_FALSE(asked.done());
  named<Gtk::Entry>(form, "Age").set_text("36");
  named<Gtk::CheckButton>(form, "Send news").set_active(false);
  buttonLabelled(form, l10n.accept()).clicked();
  const mcp::ElicitationAnswer answer = asked.result();
  EXPECT_EQ(answer.action, mcp::ElicitationAnswer::Action::accept);
  // The answer is typed by the schema: age as a number, colour as the enum value g, news as false.
  EXPECT_EQ(tessel::json::write(answer.content),
            R"({"name":"Ada","age":36,"colour":"g","news":false})");

  tessel::testing::Started<mcp::ElicitationAnswer> declined(
      askElicitation(&window_, "everything", {"Again?", schema}));
  buttonLabelled(openDialogTitled(l10n.elicitationTitle("everything")), l10n.decline()).clicked();
  EXPECT_EQ(declined.result().action, mcp::ElicitationAnswer::Action::decline);

  // A question the server withdraws leaves the screen with no answer.
  {
    // The handle goes out of scope at the end of the block, and the wait after it checks that the
    // dialog closes.
    const tessel::testing::Started<mcp::ElicitationAnswer> withdrawn(
        askElicitation(&window_, "everything", {"Still there?", schema}));
    openDialogTitled(l10n.elicitationTitle("everything"));
  }
  tessel::testing::waitUntilDialogsClosed();
}

TEST_F(ToolServersTest, TheAddFormSaysWhatIsMissingAndTheProgramWaitsForItsQuestion) {
  openSettings(SettingsTab::tool);
  Gtk::Widget& page = tab(SettingsTab::tool);
  tessel::testing::activate(tessel::testing::rowTitled(page, l10n.addToolServer()));
  Gtk::MessageDialog& form = openDialogTitled(l10n.addToolServerTitle());
  // Add on an empty form reports the missing name; with a name given, the missing command.
  buttonLabelled(form, lib().add()).clicked();
  tessel::testing::runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(showsText(form, l10n.serverNameMissing()));
  named<Gtk::Entry>(form, lib().name()).set_text("files");
  buttonLabelled(form, lib().add()).clicked();
  tessel::testing::runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(showsText(form, l10n.serverCommandMissing()));
  named<Gtk::Entry>(form, l10n.command()).set_text("server-files");
  // Arguments go one per line, so "/tmp/a b" stays a single argument and is quoted in the command
  // line.
  named<Gtk::TextView>(form, l10n.arguments()).get_buffer()->set_text("--root\n/tmp/a b\n");
  named<Gtk::TextView>(form, l10n.environment()).get_buffer()->set_text("TOKEN=s3cret");
  screenshotBothThemes(form, "tool_servers_add");
  buttonLabelled(form, lib().add()).clicked();

  // Declined, the program is kept but does not run.
  Gtk::MessageDialog& question = openDialogTitled(l10n.confirmCommandTitle());
  // The environment variable's name appears in the question, but its value does not.
  EXPECT_TRUE(showsText(question, "server-files --root '/tmp/a b'"));
  EXPECT_TRUE(showsText(question, "TOKEN"));
  EXPECT_FALSE(showsText(question, "TOKEN=s3cret"));
  buttonLabelled(question, lib().cancel()).clicked();
  tessel::testing::waitUntilDialogsClosed();
  waitUntil([] {
    auto* status = hub().statusOf("files");
    return status && status->value().state == ServerState::needsConfirmation;
  });
  // The command row's subtitle repeats the quoted command line.
  EXPECT_EQ(tessel::testing::subtitleOf(tessel::testing::rowTitled(page, l10n.command())),
            "server-files --root '/tmp/a b'");

  // Removed, it goes with its secret.
  tessel::testing::buttonNamed(page, l10n.removeServerFmt("files")).clicked();
  // Removal asks for confirmation; afterwards the hub has no servers and the page shows its
  // empty-list text.
  buttonLabelled(openDialogTitled(l10n.removeServerConfirm("files")), lib().delete_()).clicked();
  waitUntil([] { return hub().names().empty(); });
  waitUntil([&page] { return showsText(page, l10n.noToolServers()); });
  // Reading secrets for a new entry with the same name gives an empty TOKEN, so the removal also
  // dropped the stored value.
  const tool_servers::ServerEntry again{
      .name = "files", .endpoint = mcp::StdioEndpoint{.environment = {{"TOKEN", ""}}}};
  const tool_servers::ServerEntry read = runUntil(tool_servers::withSecrets(again));
  EXPECT_EQ(std::get<mcp::StdioEndpoint>(read.endpoint).environment.at("TOKEN"), "");
}

// A server at a web address, added with the form, serves like a program: the model calls its
// tool, the person allows it, and the result reaches the next request.
TEST_F(ToolServersTest, AServerAtAWebAddressIsAddedAndItsToolRunsWhenAllowed) {
  // A local HTTP tool server using the streamableHttp transport; url() builds the /mcp address the
  // form is given.
  const testing::HttpToolServer server("streamableHttp");
  openSettings(SettingsTab::tool);
  Gtk::Widget& page = tab(SettingsTab::tool);
  tessel::testing::activate(tessel::testing::rowTitled(page, l10n.addToolServer()));
  Gtk::MessageDialog& form = openDialogTitled(l10n.addToolServerTitle());
  named<Gtk::Entry>(form, lib().name()).set_text("web");
  // The radio button picks the web-address kind of server, which is then given an address instead
  // of a command.
  named<Gtk::RadioButton>(form, l10n.serverWebAddress()).set_active(true);
  named<Gtk::Entry>(form, l10n.address()).set_text(server.url("/mcp"));
  screenshotBothThemes(form, "tool_servers_add_web");
  buttonLabelled(form, lib().add()).clicked();
  tessel::testing::waitUntilDialogsClosed();
  // A web server needs no command-line confirmation here: it goes straight to ready once added.
  waitUntil(
      [] {
        const auto* status = hub().statusOf("web");
        return status && status->value().state == ServerState::ready;
      },
      std::chrono::seconds(30));
  screenshotBothThemes(window_, "tool_servers_web_page");
  settings().bar().backButton().clicked();

  // The server is named web, so its echo tool reaches the model as web__echo.
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::toolCallStream(
                                            {{"e", "web__echo", R"({"message":"over the web"})"}}));
  service_.enqueue("/chat/completions", tessel::testing::FakeModelService::streamOf({"Echoed."}));
  sendInNewChat("Echo please");
  Gtk::MessageDialog& permission =
      openDialogTitled(l10n.toolPermissionTitle(l10n.toolFromServer("web", shownTool("echo"))));
  EXPECT_TRUE(showsText(permission, "over the web"));
  buttonLabelled(permission, l10n.allowOnce()).clicked();
  waitUntilIdle(std::chrono::seconds(20));
  ASSERT_EQ(service_.requests().size(), 2u);
  EXPECT_EQ(toolAnswersOf(1), std::vector<std::string>{"Echo: over the web"});
}

}  // namespace
}  // namespace quorix::view
