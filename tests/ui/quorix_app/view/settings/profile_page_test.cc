/*
 * Drives the profile tab of a real settings screen as a user would: it activates rows, answers the
 * dialogs they open, and then polls OpenAICfg::current() until the change lands, because edits
 * apply asynchronously. Each test starts with a config store holding only a default profile at a
 * local address, title generation stored as off, and a fake clipboard provided through Ports. A
 * FakeModelService answers model requests. Tests enqueue its replies before the action that
 * triggers a request, then read the requests it recorded. Screenshots are saved only after waiting
 * for a drawn frame.
 */
#include "quorix_app/view/settings/profile_page.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/textview.h>
#include <handy.h>

#include "quorix_app/core/chat/api_balance.h"
#include "quorix_app/core/chat/profile_edit.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/fake_model_service.h"
#include "support/fake_ports.h"
#include "support/pref_rows_driver.h"
#include "support/screenshot.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/ports.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using chat::ChatConfig;
using l10n::l10n;
using res::OpenAICfg;
using tessel::testing::activate;
using tessel::testing::answerInput;
using tessel::testing::FakeModelService;
using tessel::testing::openDialog;
using tessel::testing::openDialogTitled;
using tessel::testing::rowTitled;
using tessel::testing::valueOf;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;

class ProfilePageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    // Provided before the base SetUp and removed only after the base TearDown, so the clipboard
    // port exists for the whole of the base class's setup and teardown.
    tessel::platform::Ports::provide<tessel::platform::Clipboard>(clipboard_);
    // Every stored profile is removed, so the chooser's row order and the current profile depend
    // only on what this test adds.
    for (const auto& [id, profile] : store::Stores::config().fetchAll()) {
      store::Stores::config().remove(id);
    }
    // Nothing may leave the machine: the default profile's service is a closed local port.
    const ChatConfig local = ChatConfig::defaults().copyWith({.url = "http://127.0.0.1:9/v1"});
    // runUntil waits for the store write to finish before the profile is made current, so the
    // profile is both stored and current when the screen opens.
    tessel::runUntil(store::Stores::config().put(local));
    OpenAICfg::setTo(local);
    tessel::runUntil(store::Stores::setting().genTitle().put(false));
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tessel::platform::Ports::remove<tessel::platform::Clipboard>();
  }
  // The reference dynamic_cast throws std::bad_cast if the profile tab is not a ProfilePage.
  ProfilePage& page() { return dynamic_cast<ProfilePage&>(tab(SettingsTab::profile)); }
  Gtk::ListBoxRow& row(const std::string& title) { return rowTitled(page(), title); }
  // Activates the row titled `title` and answers its editor with `text`.
  void edit(const std::string& title, const std::string& text) {
    activate(row(title));
    answerInput(openDialog(), text);
  }
  // done is re-run on a fresh copy of the current profile on each poll until it returns true.
  void waitForProfile(std::function<bool(const ChatConfig&)> done) {
    waitUntil([&] { return done(OpenAICfg::current()); });
  }
  // Rows redraw on the frame after a change.
  void expectValue(const std::string& title, const std::string& shown) {
    waitUntil([&] { return valueOf(row(title)) == shown; });
  }
  void expectSubtitle(const std::string& title, const std::string& shown) {
    waitUntil([&] { return tessel::testing::subtitleOf(row(title)) == shown; });
  }

  // Tests set texts before pressing the add button to control what the new profile reads from the
  // clipboard.
  std::shared_ptr<tessel::testing::FakeClipboard> clipboard_ =
      std::make_shared<tessel::testing::FakeClipboard>();
  FakeModelService service_;
};

TEST_F(ProfilePageTest, ANewUserSetsTheServiceThroughTheRowsAndChats) {
  openSettings(SettingsTab::profile);
  // With no key stored, the key row shows the library's empty placeholder.
  EXPECT_EQ(valueOf(row(l10n.secretKey())), lib().empty());

  edit("URL", service_.baseUrl());
  // The address ends in "/v1", so nothing is asked.
  waitUntilDialogsClosed();
  EXPECT_EQ(OpenAICfg::current().url, service_.baseUrl());
  expectValue("URL", service_.baseUrl().substr(std::string("http://").size()));

  const std::string key = "sk-live-0123456789";
  edit(l10n.secretKey(), key);
  waitUntilDialogsClosed();
  EXPECT_EQ(OpenAICfg::current().key, key);
  // Each character shown on the key row is checked against the key, so no masking character may
  // occur in the key itself; an empty row value also passes.
  tessel::testing::waitUntilDrawn(window_);
  for (char shown : valueOf(row(l10n.secretKey()))) {
    EXPECT_EQ(key.find(shown), std::string::npos) << "the key row shows a character of the key";
  }

  // The model list is queued before refresh is pressed, so the picker's rows are m-small at index
  // 0 and m-large at index 1.
  service_.enqueue("/models", {.body = R"({"object":"list","data":[{"id":"m-small"},)"
                                       R"({"id":"m-large"}]})"});
  activate(row(l10n.chat()));
  Gtk::MessageDialog& picker = openDialogTitled(l10n.model());
  tessel::testing::buttonLabelled(picker, l10n.refresh()).clicked();
  // The picker opens again once the list has come in.
  Gtk::MessageDialog* refreshed = nullptr;
  // Takes a mapped message dialog with more than two labels and a list box that has a second row
  // as the reopened picker; if several match, the last one listed wins.
  waitUntil([&refreshed] {
    for (Gtk::Window* shown : Gtk::Window::list_toplevels()) {
      auto* dialog = dynamic_cast<Gtk::MessageDialog*>(shown);
      if (dialog && dialog->get_mapped() &&
          tessel::testing::findAll<Gtk::Label>(*dialog).size() > 2 &&
          !tessel::testing::findAll<Gtk::ListBox>(*dialog).empty() &&
          tessel::testing::findAll<Gtk::ListBox>(*dialog)[0]->get_row_at_index(1)) {
        refreshed = dialog;
      }
    }
    return refreshed != nullptr;
  });
  tessel::testing::pickItem(*refreshed, 1);
  waitForProfile([](const ChatConfig& profile) { return profile.model == "m-large"; });
  waitUntilDialogsClosed();
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_profile_filled");

  // The chat goes through the home page with the streamed reply queued first, so the saved key and
  // model are checked on a real request.
  settings().bar().backButton().clicked();
  service_.enqueue("/chat/completions", FakeModelService::streamOf({"Hello!"}));
  HomePage::shown()->inputBar().newChatButton().clicked();
  HomePage::shown()->inputBar().input().setText("Hi");
  HomePage::shown()->inputBar().sendButton().clicked();
  // The request is complete only once its path is the completion path (with the /v1 of the
  // service's base URL) and no chat is still loading.
  waitUntil([this] {
    return !service_.requests().empty() &&
           service_.requests().back().path == "/v1/chat/completions" &&
           home::home().loadingChatIds.empty();
  });
  const auto& sent = service_.requests().back();
  EXPECT_EQ(sent.headers.at("authorization"), "Bearer " + key);
  EXPECT_NE(sent.body.find(R"("model":"m-large")"), std::string::npos) << sent.body;
}

TEST_F(ProfilePageTest, AddSwitchAndDeleteProfiles) {
  openSettings(SettingsTab::profile);
  // The test starts on the default profile, whose delete button is hidden.
  EXPECT_FALSE(page().deleteButton().get_visible()) << "the default profile is never deleted";
  // The prompt and model set here on the current profile are expected to be copied into the next
  // added profile, while the key is not.
  OpenAICfg::setTo(OpenAICfg::current().copyWith({.prompt = "Be brief.", .model = "gpt-x"}));

  // A clipboard holding an address gives the new profile that URL; the later "just words"
  // clipboard leaves the URL empty.
  clipboard_->texts = {"https://gateway.example/v1"};
  page().addButton().clicked();
  answerInput(openDialogTitled(lib().add()), "Work");
  waitForProfile([](const ChatConfig& profile) { return profile.name == "Work"; });
  const ChatConfig added = OpenAICfg::current();
  EXPECT_NE(added.id, ChatConfig::defaultId);
  EXPECT_EQ(added.url, "https://gateway.example/v1");
  EXPECT_EQ(added.key, "");
  EXPECT_EQ(added.model, "gpt-x");
  EXPECT_EQ(added.prompt, "Be brief.");
  waitUntilDialogsClosed();

  clipboard_->texts = {"just words"};
  page().addButton().clicked();
  answerInput(openDialogTitled(lib().add()), "Home");
  waitForProfile([](const ChatConfig& profile) { return profile.name == "Home"; });
  EXPECT_EQ(OpenAICfg::current().url, "");
  EXPECT_EQ(OpenAICfg::current().key, "");
  waitUntilDialogsClosed();

  page().switchButton().clicked();
  Gtk::MessageDialog& chooser = openDialogTitled(l10n.profile());
  // Assumes the chooser lists profiles in fetchAll order, so the added profile's row index is its
  // position in that loop; the ASSERT stops the test if it was not found.
  int index = -1;
  int rowIndex = 0;
  for (const auto& [id, profile] : store::Stores::config().fetchAll()) {
    if (id == added.id) index = rowIndex;
    ++rowIndex;
  }
  ASSERT_GE(index, 0);
  tessel::testing::pickItem(chooser, index);
  waitForProfile([&added](const ChatConfig& profile) { return profile.id == added.id; });
  waitUntilDialogsClosed();
  expectSubtitle(l10n.profile(), "Work");

  page().renameButton().clicked();
  Gtk::MessageDialog& rename = openDialogTitled(lib().edit());
  answerInput(rename, "");
  // The loop runs 50 ms so the dialog would have time to close; still being mapped shows the empty
  // name was refused.
  tessel::testing::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(rename.get_mapped()) << "an empty name keeps the dialog open";
  answerInput(rename, "Office");
  waitForProfile([](const ChatConfig& profile) { return profile.name == "Office"; });
  waitUntilDialogsClosed();

  // The delete button only appears for a non-default profile, and it may appear a frame after the
  // rename.
  waitUntil([this] { return page().deleteButton().get_visible(); });
  page().deleteButton().clicked();
  Gtk::MessageDialog& sure = openDialogTitled(l10n.attention());
  // The confirmation is built by delFmt from the new name and the word for profile.
  EXPECT_EQ(sure.property_secondary_text().get_value(), l10n.delFmt("Office", l10n.profile()));
  tessel::testing::buttonLabelled(sure, lib().ok()).clicked();
  // After deletion the current profile falls back to the default id, and the store no longer has
  // the entry.
  waitForProfile([](const ChatConfig& profile) { return profile.id == ChatConfig::defaultId; });
  EXPECT_FALSE(store::Stores::config().fetch(added.id).has_value());
  waitUntilDialogsClosed();
}

TEST_F(ProfilePageTest, EditorsRefuseBadInputAndAskOnlyWhenTheAddressLacksV1) {
  openSettings(SettingsTab::profile);
  const std::string historyTitle = l10n.chatHistoryLength();
  struct Case {
    std::string text;
    int64_t stored;
  };
  // Order matters: "-1" is stored as is, " 12 " is trimmed to 12, and each later case is refused,
  // so historyLen stays 12 from the case before it.
  for (const Case& c : {Case{"-1", -1}, Case{" 12 ", 12}, Case{"3.5", 12}, Case{"", 12},
                        Case{"99999999999999999999", 12}, Case{"七", 12}}) {
    SCOPED_TRACE(c.text);
    edit(historyTitle, c.text);
    waitUntilDialogsClosed();
    waitForProfile([&c](const ChatConfig& profile) { return profile.historyLen == c.stored; });
    // Every refused entry shows a snack bar quoting the raw text; " 12 " is the one case stored as
    // 12 without a message.
    if (c.stored == 12 && c.text != " 12 ") {
      waitUntil([this] { return app_->snackBars().shown(); });
      EXPECT_EQ(app_->snackBars().text(), "Invalid number: " + c.text);
    }
  }

  // The address is one line that Enter accepts. One without the final "/v1" is asked about:
  // kept as typed, "/v1" added, or left as before.
  struct Answer {
    std::string typed;
    std::string button;  // none: the question is dismissed
    std::string stored;
  };
  const std::string before = OpenAICfg::current().url;
  // Dismissing and cancelling keep the earlier URL; adding /v1 to a URL ending in "/" gives
  // ".../v1" without a double slash; keeping stores the text as typed.
  for (const Answer& a : {Answer{"https://gateway.example", "", before},
                          Answer{"https://gateway.example", lib().cancel(), before},
                          Answer{"https://gateway.example/", l10n.addV1(),
                                 "https://gateway.example/v1"},
                          Answer{"https://gateway.example", l10n.keepUrl(),
                                 "https://gateway.example"}}) {
    SCOPED_TRACE(a.typed + " " + a.button);
    activate(row("URL"));
    Gtk::MessageDialog& field = openDialog();
    // The address editor must be a single-line entry, not a text view, so activating the entry
    // submits it.
    ASSERT_TRUE(tessel::testing::findAll<Gtk::TextView>(field).empty());
    Gtk::Entry& entry = *tessel::testing::findAll<Gtk::Entry>(field).at(0);
    entry.set_text(a.typed);
    entry.activate();
    Gtk::MessageDialog& question = openDialogTitled(l10n.attention());
    EXPECT_EQ(question.property_secondary_text().get_value(), l10n.apiUrlV1Tip());
    if (a.button == l10n.addV1()) {
      tessel::testing::waitUntilDrawn(question);
      tessel::testing::saveScreenshot(question, "profile_url_v1");
    }
    if (a.button.empty()) {
      // A delete-event response stands for closing the question without pressing any button.
      question.response(Gtk::RESPONSE_DELETE_EVENT);
    } else {
      tessel::testing::buttonNamed(question, a.button).clicked();
    }
    waitUntilDialogsClosed();
    waitForProfile([&a](const ChatConfig& p) { return p.url == a.stored; });
  }
  expectValue("URL", "gateway.example");

  // Prompts keep their lines; an empty title prompt is one too.
  edit(l10n.promptsSettingsItem(), "Line one\nLine two");
  waitForProfile([](const ChatConfig& p) { return p.prompt == "Line one\nLine two"; });
  waitUntilDialogsClosed();
  // The title-prompt row is named as the prompts item followed by genTitle in parentheses; its
  // empty answer is stored, not refused.
  edit(l10n.promptsSettingsItem() + "(" + l10n.genTitle() + ")", "");
  waitForProfile([](const ChatConfig& p) { return p.genTitlePrompt == std::string(); });
  waitUntilDialogsClosed();
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "settings_profile_edited");
}

TEST_F(ProfilePageTest, TheModelPickerAsksForAKeyFirstAndTakesCustomNames) {
  openSettings(SettingsTab::profile);
  // With no key set, the image row shows a needOpenAIKey warning instead of the model picker.
  activate(row(l10n.image()));
  Gtk::MessageDialog& needKey = openDialogTitled(l10n.attention());
  EXPECT_EQ(needKey.property_secondary_text().get_value(), l10n.needOpenAIKey());
  tessel::testing::buttonLabelled(needKey, lib().ok()).clicked();
  waitUntilDialogsClosed();

  // A chat model is set beforehand to show that choosing a custom image model leaves it unchanged.
  OpenAICfg::setTo(OpenAICfg::current().copyWith({.key = "sk-x", .model = "chat-model"}));
  activate(row(l10n.image()));
  tessel::testing::buttonLabelled(openDialogTitled(l10n.model()), l10n.custom()).clicked();
  answerInput(openDialogTitled(l10n.custom()), "painter-2");
  waitForProfile([](const ChatConfig& p) { return p.imgModel == "painter-2"; });
  EXPECT_EQ(OpenAICfg::current().model, "chat-model");
  waitUntilDialogsClosed();
  expectValue(l10n.image(), "painter-2");
}

TEST_F(ProfilePageTest, TheBalanceRowShowsEachProvidersCreditOrUnsupported) {
  // The loopback server stands for two providers' balance endpoints, one replying in each JSON
  // shape.
  tessel::testing::LoopbackServer balances;
  balances.handle("/ds/user/balance", [](SoupServerMessage* message) {
    tessel::testing::LoopbackServer::reply(
        message, 200, R"({"balance_infos":[{"currency":"CNY","total_balance":"110.00"}]})",
        "application/json");
  });
  balances.handle("/ca", [](SoupServerMessage* message) {
    tessel::testing::LoopbackServer::reply(message, 200, R"({"balanceTotal":10,"balanceUsed":8.5})",
                                           "application/json");
  });
  // The endpoints are saved here and restored at the end of the test, after ApiBalance is pointed
  // at the loopback URLs.
  const chat::BalanceEndpoints saved = chat::ApiBalance::endpoints();
  chat::ApiBalance::endpoints() = {balances.url("/ds"), balances.url("/ca")};
  openSettings(SettingsTab::profile);
  struct Case {
    std::string url;
    std::string shown;
  };
  // The closed local port matches neither endpoint, so it is unsupported; a URL under /ca shows 10
  // minus 8.5, that is "1.50"; a URL under /ds shows the total with its currency, "110.00 CNY".
  for (const Case& c :
       {Case{"http://127.0.0.1:9/v1", l10n.unsupported()}, Case{balances.url("/ca/v1"), "1.50"},
        Case{balances.url("/ds"), "110.00 CNY"}}) {
    SCOPED_TRACE(c.url);
    OpenAICfg::setTo(OpenAICfg::current().copyWith({.url = c.url, .key = "sk-b"}));
    // Both conditions are needed, because the previous case's subtitle can still show while the
    // next load has not started.
    waitUntil([this, &c] {
      return !page().balanceLoading() &&
             tessel::testing::subtitleOf(row(l10n.balance())) == c.shown;
    });
  }
  // Refresh marks the balance as loading at once, then reloads the /ds figure left by the last
  // case.
  page().refreshBalanceButton().clicked();
  EXPECT_TRUE(chat::ApiBalance::balance().value().loading);
  waitUntil([this] { return !page().balanceLoading(); });
  expectSubtitle(l10n.balance(), "110.00 CNY");
  chat::ApiBalance::endpoints() = saved;
}

TEST_F(ProfilePageTest, EachApiKindShowsTheFieldsItNeedsWithEveryControlNamed) {
  openSettings(SettingsTab::profile);
  using chat::ApiKind;
  const std::string key = l10n.secretKey(), presets = l10n.presets(),
                    extraBody = l10n.extraBody(), context = l10n.contextLength(),
                    budget = l10n.thinkingBudget();
  struct Case {
    ApiKind kind;
    int index;
    const char* screenshot;
    std::vector<std::string> shown, hidden;
  };
  // index is the combo row position the test relies on: openAI 0, anthropic 1, ollama 2.
  const Case cases[] = {
      {ApiKind::anthropic, 1, "profile_kind_anthropic", {key, budget}, {context, presets, extraBody}},
      {ApiKind::ollama, 2, "profile_kind_ollama", {context}, {key, budget, presets, extraBody}},
      {ApiKind::openAI, 0, "profile_kind_openai", {key, presets, extraBody}, {context, budget}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenshot);
    // As a person picks it from the row's list.
    hdy_combo_row_set_selected_index(HDY_COMBO_ROW(row(l10n.apiKind()).gobj()), c.index);
    waitForProfile([&c](const ChatConfig& p) { return p.apiKind == c.kind; });
    for (const std::string& title : c.shown)
      waitUntil([&] { return row(title).get_visible(); });
    for (const std::string& title : c.hidden)
      waitUntil([&] { return !row(title).get_visible(); });
    tessel::testing::waitUntilDrawn(window_);
    tessel::testing::saveScreenshot(window_, c.screenshot);
    // Every mapped button and row must have a non-empty accessible name; the row failure message
    // names the GType of the row and of its parent.
    for (Gtk::Widget* control : tessel::testing::findEvery<Gtk::Button>(page())) {
      if (control->get_mapped()) EXPECT_FALSE(control->get_accessible()->get_name().empty());
    }
    for (Gtk::ListBoxRow* control : tessel::testing::findEvery<Gtk::ListBoxRow>(page())) {
      if (control->get_mapped())
        EXPECT_FALSE(control->get_accessible()->get_name().empty())
            << G_OBJECT_TYPE_NAME(control->gobj()) << " in "
            << G_OBJECT_TYPE_NAME(control->get_parent()->gobj());
    }
  }
  EXPECT_EQ(OpenAICfg::current().url, "http://127.0.0.1:9/v1") << "an address of one's own stays";

  // The preset button sets both the URL and extraBody to the gemini constants from chat.
  tessel::testing::buttonNamed(page(), l10n.geminiPresetTip()).clicked();
  waitForProfile([](const ChatConfig& p) {
    return p.url == chat::geminiUrl && p.extraBody == chat::geminiThinking;
  });
  expectValue(extraBody, std::string(chat::geminiThinking));

  // Ollama is chosen again so the context-length row is visible for the edits below.
  hdy_combo_row_set_selected_index(HDY_COMBO_ROW(row(l10n.apiKind()).gobj()), 2);
  waitForProfile([](const ChatConfig& p) { return p.apiKind == ApiKind::ollama; });
  struct Edit {
    std::string typed;
    int64_t stored;
    bool refused;
  };
  // "8192" is stored; "-1" and "lots" are refused with a notWholeNumber message and leave 8192; an
  // empty answer stores 0 without a message, which the row then shows as the empty placeholder.
  for (const Edit& e : {Edit{"8192", 8192, false}, Edit{"-1", 8192, true},
                        Edit{"lots", 8192, true}, Edit{"", 0, false}}) {
    SCOPED_TRACE(e.typed);
    edit(context, e.typed);
    waitUntilDialogsClosed();
    waitForProfile([&e](const ChatConfig& p) { return p.contextLength == e.stored; });
    if (e.refused) {
      waitUntil([this] { return app_->snackBars().shown(); });
      EXPECT_EQ(app_->snackBars().text(), l10n.notWholeNumber(e.typed));
    }
  }
  expectValue(context, lib().empty());
}

}  // namespace
}  // namespace quorix::view
