// One installation of the app on a machine of its own: the sync tests run it once per step
// with the same home directory, as a person would start the app on each machine.
//
//   sync_machine <home> <url> <user> <password> [<command>]...
//
// Opens the stores of <home>, sets WebDAV sync to <url> and runs the commands in order:
//   add:<id>               adds a chat named as its id, with one message, its id
//   edit:<id>:<text>       adds a message <text> to the chat
//   rename:<id>:<name>     renames the chat
//   del:<id>               deletes the chat
//   first-run              writes the settings of a first start
//   sync                   runs one sync; a failure prints "failed: <error>" on a line
//   export                 writes the backup file
//   dump                   prints every chat at the end instead of the ids
// A command on a chat that is not here prints "missing: <id>". At the end it prints the ids of
// the local chats, sorted, on one line; after dump, one line per chat instead, sorted:
// <id>|<name>|<text of each message, joined by commas>.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quorix_app/core/backup/bak_sync.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "support/box_fixture.h"
#include "support/fake_ports.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"
#include "tessel/utils/paths.h"

namespace {

using quorix::store::Stores;
using tessel::runUntil;

void openStores(const std::string& home) {
  std::filesystem::create_directories(home + "/.config");
  setenv("HOME", home.c_str(), 1);
  tessel::platform::Ports::provide<tessel::platform::StandardDirs>(
      std::make_shared<tessel::testing::FakeStandardDirs>(home + "/documents"));
  runUntil(tessel::Paths::init());
  quorix::chat::registerRecordAdapters();
  runUntil(tessel::store::PrefStore::init(home + "/prefs.json"));
  runUntil(Stores::init(tessel::Paths::doc(), tessel::testing::testCipher()));
}

// The text after `command`'s first colon, split at the next one.
std::pair<std::string, std::string> argumentsOf(const std::string& command) {
  const std::string rest = command.substr(command.find(':') + 1);
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return {rest, ""};
  return {rest.substr(0, colon), rest.substr(colon + 1)};
}

// Changes the chat `id` with `change` and stores it, as the window does.
template <class Change>
void changeChat(const std::string& id, Change change) {
  for (const auto& [key, chat] : Stores::history().fetchAll()) {
    if (key != id) continue;
    auto changed = std::make_shared<quorix::chat::ChatHistory>(chat->copyWith({}, {}));
    change(*changed);
    runUntil(Stores::history().put(changed));
    return;
  }
  std::printf("missing: %s\n", id.c_str());
}

void dumpChats() {
  std::vector<std::string> lines;
  for (const auto& [id, chat] : Stores::history().fetchAll()) {
    std::string line = id + "|" + chat->name.value_or("") + "|";
    for (const auto& item : *chat->items) line += item.content.front().raw + ",";
    lines.push_back(line);
  }
  std::ranges::sort(lines);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

void addChat(const std::string& id) {
  auto chat = std::make_shared<quorix::chat::ChatHistory>(quorix::chat::ChatHistory::empty());
  chat->id = id;
  chat->name = id;
  chat->items.edit().push_back(
      quorix::chat::ChatHistoryItem::single(quorix::chat::ChatRole::user, id));
  runUntil(Stores::history().put(chat));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  openStores(argv[1]);
  const auto& settings = Stores::setting();
  runUntil(settings.webdavUrl().put(argv[2]));
  runUntil(settings.webdavUser().put(argv[3]));
  runUntil(settings.webdavPwd().put(argv[4]));
  runUntil(settings.webdavSync().put(true));
  for (int i = 5; i < argc; ++i) {
    const std::string command = argv[i];
    if (command.starts_with("add:")) addChat(command.substr(4));
    if (command == "first-run") {
      // What a person's first start writes: the first-run page's done and a window size.
      runUntil(settings.introVer().put(326));
      runUntil(settings.windowSize().put("1280x720"));
    }
    if (command == "export") runUntil(quorix::backup::Backup::backupToFile());
    if (command.starts_with("edit:")) {
      const auto [id, text] = argumentsOf(command);
      changeChat(id, [text](quorix::chat::ChatHistory& chat) {
        chat.items.edit().push_back(
            quorix::chat::ChatHistoryItem::single(quorix::chat::ChatRole::user, text));
      });
    }
    if (command.starts_with("rename:")) {
      const auto [id, name] = argumentsOf(command);
      changeChat(id, [name](quorix::chat::ChatHistory& chat) { chat.name = name; });
    }
    if (command.starts_with("del:")) {
      const std::string id = argumentsOf(command).first;
      if (Stores::history().box().containsKey(id)) {
        runUntil(Stores::history().remove(id));
      } else {
        std::printf("missing: %s\n", id.c_str());
      }
    }
    if (command != "sync") continue;
    try {
      runUntil(quorix::backup::BakSync::shared().run(), std::chrono::seconds(20));
    } catch (const std::exception& error) {
      std::printf("failed: %s\n", error.what());
    }
  }
  if (std::find(argv + 5, argv + argc, std::string("dump")) != argv + argc) {
    dumpChats();
  } else {
    std::vector<std::string> ids;
    for (const auto& [id, chat] : Stores::history().fetchAll()) ids.push_back(id);
    std::ranges::sort(ids);
    for (const std::string& id : ids) std::printf("%s ", id.c_str());
    std::printf("\n");
  }
  for (auto* store : Stores::all()) runUntil(store->box().flush());
  return 0;
}
