#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "support/box_fixture.h"
#include "support/fake_ports.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"
#include "tessel/utils/paths.h"

namespace {

// The app's paths and stores are process-wide: the engine's tests set them up once, in a
// directory of their own standing in for HOME, and each test sets what it reads.
class AppStoresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "home/.config");
    setenv("HOME", (dir_ / "home").c_str(), 1);
    tessel::platform::Ports::provide<tessel::platform::StandardDirs>(
        std::make_shared<tessel::testing::FakeStandardDirs>(dir_ / "documents"));
    tessel::runUntil(tessel::Paths::init());
    quorix::chat::registerRecordAdapters();
    tessel::runUntil(tessel::store::PrefStore::init(dir_ / "prefs.json"));
    tessel::runUntil(
        quorix::store::Stores::init(dir_.path().string(), tessel::testing::testCipher()));
  }

 private:
  tessel::testing::TempDir dir_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new AppStoresEnvironment);

}  // namespace
