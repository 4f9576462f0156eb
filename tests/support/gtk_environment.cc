#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <handy.h>

namespace {

// UI tests share one GTK set-up on the session's display.
class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run the tests in a session";
    Gtk::Main::init_gtkmm_internals();
    hdy_init();
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace
