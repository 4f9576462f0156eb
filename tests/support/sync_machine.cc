// One installation of the app on a machine of its own: the sync tests run it once per step
// with the same home directory, as a person would start the app on each machine.
//
//   sync_machine <home> <url> <user> <password> [add:<chat id> | first-run | sync | export]...
//
// Opens the stores of <home>, sets WebDAV sync to <url>, adds the chats (each named as its
// id), writes the settings of a first start, runs one sync or writes the backup file when
// asked, and prints the ids of the local chats, sorted, on one line. A failed sync prints
// "failed: <error>" on a line before them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    if (command != "sync") continue;
    try {
      runUntil(quorix::backup::BakSync::shared().run(), std::chrono::seconds(20));
    } catch (const std::exception& error) {
      std::printf("failed: %s\n", error.what());
    }
  }
  std::vector<std::string> ids;
  for (const auto& [id, chat] : Stores::history().fetchAll()) ids.push_back(id);
  std::ranges::sort(ids);
  for (const std::string& id : ids) std::printf("%s ", id.c_str());
  std::printf("\n");
  for (auto* store : Stores::all()) runUntil(store->box().flush());
  return 0;
}
