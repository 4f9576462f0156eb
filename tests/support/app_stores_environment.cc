#include <gtest/gtest.h>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/stores.h"
#include "support/box_fixture.h"
#include "tessel/store/pref_store.h"

namespace {

// The app's stores are process-wide: the engine's tests open them once, in a directory of
// their own, and each test sets what it reads.
class AppStoresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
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
