#pragma once

#include <gtest/gtest.h>
#include <gtkmm/applicationwindow.h>

#include <memory>

#include "quorix_app/app/my_app.h"
#include "quorix_app/core/res/migrations.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ports.h"
#include "support/screenshot.h"
#include "tessel/async/run_until.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"

namespace quorix::testing {

// The app in a window as the runner shows it, drawn once. A first start asks about
// migrating the stored profiles and shows the first-run page; these tests are about the
// screens, so both count as done.
class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tessel::platform::Ports::provide<tessel::platform::AppSignals>(signals_);
    tessel::runUntil(tessel::store::PrefStore::set(
        "last_ver", tessel::store::Value(res::MigrationFns::currentBuild)));
    tessel::runUntil(
        quorix::store::Stores::setting().introVer().put(res::MigrationFns::currentBuild));
    app_ = std::make_unique<app::MyApp>();
    window_.set_default_size(960, 640);
    window_.add(*app_);
    window_.show_all();
    tessel::testing::waitUntilDrawn(window_);
  }
  void TearDown() override {
    window_.remove();
    app_.reset();
    tessel::platform::Ports::remove<tessel::platform::AppSignals>();
  }

  std::shared_ptr<tessel::testing::FakeAppSignals> signals_ =
      std::make_shared<tessel::testing::FakeAppSignals>();
  Gtk::ApplicationWindow window_;
  std::unique_ptr<app::MyApp> app_;
};

}  // namespace quorix::testing
