#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <handy.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// A critical is a call on a widget in the wrong state: it fails the test that caused it.
void failOnCritical(const char* domain, GLogLevelFlags level, const char* message, gpointer) {
  g_log_default_handler(domain, level, message, nullptr);
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL)) {
    ADD_FAILURE() << (domain ? domain : "") << " critical: " << message;
  }
}

// UI tests share one GTK set-up on the session's display.
class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // In long parallel runs the display has now and then refused a program: it is asked a few
    // times. A fatal failure here would only make googletest skip every test, which CTest
    // counts as skipped, not failed: without a display the program fails.
    constexpr int attempts = 5;
    for (int attempt = 1; !gtk_init_check(nullptr, nullptr); ++attempt) {
      if (attempt == attempts) {
        std::fprintf(stderr, "No display: run the tests in a session (scripts/test-session)\n");
        std::exit(EXIT_FAILURE);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Gtk::Main::init_gtkmm_internals();
    hdy_init();
    g_log_set_default_handler(&failOnCritical, nullptr);
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace
