#pragma once

#include <gtest/gtest.h>
#include <gtkmm/application.h>

#include <string>
#include <vector>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/view/home/home_page.h"
#include "support/app_window_test.h"
#include "support/fake_model_service.h"
#include "support/transcript_page.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"

namespace quorix::view {

// The text of the transcript's last message, empty before there is one.
inline const std::string lastBody = "[...document.querySelectorAll('.block .body')].pop()";
inline const std::string lastBodyText = "(" + lastBody + "?.textContent ?? '')";

// The app in a window as the runner shows it, its home page on screen.
class HomePageTest : public testing::AppWindowTest {
 protected:
  HomePage& page() { return *HomePage::shown(); }
  // Runs `script` in the transcript page; its value as text.
  std::string transcript(const std::string& script) {
    return testing::pageValue(page().chatPage().transcript(), script);
  }
  void waitForTranscript(const std::string& condition) {
    testing::waitForPage(page().chatPage().transcript(), condition);
  }
  // A fresh chat on screen with `text` sent through the input bar's button.
  void sendThroughTheButton(const std::string& text) {
    page().inputBar().newChatButton().clicked();
    page().inputBar().input().setText(text);
    page().inputBar().sendButton().clicked();
  }
  // A key as the keyboard would deliver it to the window; whether it was handled.
  bool pressKey(guint keyval, GdkModifierType state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(GTK_WIDGET(window_.gobj()), event);
    gdk_event_free(event);
    return handled;
  }
  // A fresh chat whose answer is streaming, slowly enough to act on it before it ends.
  void startSlowAnswer() {
    useFakeService();
    auto slow = tessel::testing::FakeModelService::streamOf(std::vector<std::string>(400, "word "));
    slow.chunkGapMs = 20;
    service_.enqueue("/chat/completions", std::move(slow));
    sendThroughTheButton("Talk slowly");
    waitForTranscript(lastBodyText + ".includes('word word')");
  }
  bool pressControlEnter() { return pressKey(GDK_KEY_Return, GDK_CONTROL_MASK); }
  // A profile that reaches the fake service.
  void useFakeService() {
    res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults().copyWith(
        {.id = "home", .url = service_.baseUrl(), .key = "sk", .model = "gpt-4o"}));
    res::OpenAICfg::apply();
    tessel::runUntil(store::Stores::setting().genTitle().put(false));
  }
  // Resizes the window and waits for the layout to follow.
  void resize(int width) {
    window_.resize(width, 640);
    tessel::testing::waitUntil([&] { return page().get_allocated_width() == width; });
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::runFor(std::chrono::milliseconds(50));
  }
  // Where `widget` starts horizontally in the page.
  int leftOf(Gtk::Widget& widget) {
    int x = 0;
    int y = 0;
    widget.translate_coordinates(page(), 0, 0, x, y);
    return x;
  }

  tessel::testing::FakeModelService service_;
};

// The window as the runner makes it: an application window, whose application carries the
// shortcuts' accelerators and the actions of notifications.
class ApplicationWindowTest : public HomePageTest {
 protected:
  void SetUp() override {
    if (!application_->is_registered()) application_->register_application();
    application_->add_window(window_);
    HomePageTest::SetUp();
  }
  void TearDown() override {
    HomePageTest::TearDown();
    application_->remove_window(window_);
  }
  // What the accelerator does, the way GTK runs it once it has matched the key.
  void press(const char* accelerator) {
    const std::vector<Glib::ustring> actions = application_->get_actions_for_accel(accelerator);
    ASSERT_EQ(actions.size(), 1u) << accelerator;
    const std::string action = actions.front();
    ASSERT_TRUE(action.starts_with("win.")) << action;
    window_.activate_action(action.substr(4));
  }
  std::string topRoute() { return page().navigator().routes().back(); }
  void backToHome() {
    while (!page().isOnTop()) page().navigator().pop();
    tessel::testing::waitUntilDrawn(window_);
  }

  // One application for every test: a registered application outlives its test and keeps its
  // objects on the bus, where another under its id could not register.
  Glib::RefPtr<Gtk::Application> application_ = [] {
    static const Glib::RefPtr<Gtk::Application> shared =
        Gtk::Application::create("org.quorix.ShortcutTests", Gio::APPLICATION_NON_UNIQUE);
    return shared;
  }();
};

}  // namespace quorix::view
