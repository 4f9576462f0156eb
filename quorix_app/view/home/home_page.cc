#include "quorix_app/view/home/home_page.h"

#include <gtkmm/applicationwindow.h>
#include <gtkmm/separator.h>
#include <handy.h>

#include <algorithm>

#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/answer_notice.h"
#include "quorix_app/core/home/audio_cards.h"
#include "quorix_app/core/home/message_actions.h"
#include "quorix_app/core/links/incoming_links.h"
#include "quorix_app/core/res/migrations.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/home/home_style.h"
#include "quorix_app/view/home/window_shortcuts.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/backend/file_api.h"
#include "tessel/update/app_update.h"
#include "tessel/utils/freed_memory.h"
#include "tessel/utils/image_loader.h"
#include "tessel/utils/image_util.h"
#include "tessel/view/image_page.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

using home::HomePageEnum;

HomePage* shownPage = nullptr;

constexpr int pageAnimationMs = 250;

void detach(Gtk::Widget& widget) {
  if (Gtk::Container* parent = widget.get_parent()) parent->remove(widget);
}

// The picture at `source`, a local path or an address, decoded.
tessel::Task<Glib::RefPtr<Gdk::Pixbuf>> loadPicture(std::string source) {
  const tessel::ObjectRef<GdkPixbuf> picture =
      co_await tessel::ImageUtil::decode(co_await tessel::ImageLoader::load(source));
  co_return Glib::wrap(picture.get(), true);
}

// The settings hand back a result when they replaced the stored data.
tessel::Task<void> openSettings(tessel::view::Navigator* navigator, SettingsPageArgs args) {
  if ((co_await navigator->push("/settings", args)).has_value()) home::afterRestore();
}

// The list column takes 30 % of the width, within limits that keep both readable.
int historyWidthFor(int width) { return std::clamp(width * 3 / 10, 200, 400); }

// A chat image on the image page; deleting it there deletes the account's copy, while the
// message keeps its piece.
tessel::Task<void> openImage(tessel::view::Navigator* navigator, std::string source) {
  Gtk::Window* window = dynamic_cast<Gtk::Window*>(navigator->get_toplevel());
  auto loaded = co_await tessel::view::showLoadingDialog(window, loadPicture(source));
  if (!loaded.result) co_return;
  const auto closed = co_await tessel::view::go(
      navigator, tessel::view::imageRoute,
      tessel::view::ImagePageArgs{.tag = source, .image = *loaded.result, .source = source});
  if (closed && closed->deleted) {
    co_await tessel::view::showLoadingDialog(window, tessel::backend::FileApi::delete_({source}));
  }
}

// The keys that go back from a page, as in every GNOME app: Alt+Left and Escape.
bool isBackKey(const GdkEventKey& event) {
  const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  return (event.keyval == GDK_KEY_Left && modifiers == GDK_MOD1_MASK) ||
         (event.keyval == GDK_KEY_Escape && modifiers == 0);
}

// The current chat's last answer to the clipboard.
void copyLastAnswer() {
  const store::ChatRef chat = home::home().curChat();
  if (!chat) return;
  const auto& items = *chat->items;
  const auto answer = std::find_if(items.rbegin(), items.rend(), [](const auto& item) {
    return item.role == chat::ChatRole::assist;
  });
  if (answer == items.rend()) return;
  tessel::spawn(home::onTapCopyMsg(*answer));
  home::ui().showSnackBar(l10n::l10n.copied());
}

// What the window's shortcuts do. They act on the home page on screen, and only while it is
// on top: a page pushed over it keeps its own keys.
WindowActions homeWindowActions() {
  const auto onHome = [](std::function<void(HomePage&)> act) {
    return [act = std::move(act)] {
      if (HomePage* page = HomePage::shown(); page && page->isOnTop()) act(*page);
    };
  };
  const auto settingsOn = [](SettingsTab tab) {
    return [tab](HomePage& page) {
      tessel::spawn(openSettings(&page.navigator(), SettingsPageArgs{.tab = tab}));
    };
  };
  return {
      .newChat = onHome([](HomePage& page) {
        home::switchChat(home::newChat()->id);
        page.inputBar().input().field().grab_focus();
      }),
      .search = onHome([](HomePage&) { home::ui().openSearch(std::nullopt); }),
      .settings = onHome(settingsOn(SettingsTab::app)),
      .about = onHome(settingsOn(SettingsTab::about)),
      // The list runs from the newest chat at the top.
      .previousChat = onHome([](HomePage&) { home::switchNextChat(); }),
      .nextChat = onHome([](HomePage&) { home::switchPreviousChat(); }),
      .focusInput = onHome([](HomePage& page) { page.inputBar().input().field().grab_focus(); }),
      .copyLastAnswer = onHome([](HomePage&) { copyLastAnswer(); }),
  };
}

// A click on an answer's notice: the window comes up on that chat, even from hidden or
// minimised. An action of the application, since the desktop knows no window.
void installShowChatAction(const Glib::RefPtr<Gtk::Application>& application) {
  application->add_action_with_parameter(
      home::showChatAction, Glib::VARIANT_TYPE_STRING, [](const Glib::VariantBase& target) {
        const auto chatId = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target);
        if (HomePage* page = HomePage::shown()) page->showChat(chatId.get());
      });
}

}  // namespace

void HistoryColumn::setWidth(int width) {
  if (width == width_) return;
  width_ = width;
  queue_resize();
}

void HistoryColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, width_);
}

HomePage::HomePage(tessel::view::Navigator& navigator)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(navigator),
      titleBar_({
          .openRoute = [&navigator](const std::string& route) { navigator.go(route); },
          .openSettings =
              [&navigator](SettingsPageArgs args) {
                tessel::spawn(openSettings(&navigator, args));
              },
          .share = [] { tessel::spawn(home::ui().shareCurrentChat()); },
          .search = [] { home::ui().openSearch(std::nullopt); },
          .showHistory = [this] { tessel::spawn(switchPage(HomePageEnum::history)); },
      }),
      inputBar_([this] { return switchPage(HomePageEnum::chat); }),
      carousel_(Gtk::manage(Glib::wrap(hdy_carousel_new()))) {
  shownPage = this;
  installHomeStyle();
  historyPage_.setOnShowChat([this] { tessel::spawn(switchPage(HomePageEnum::chat)); });
  chatPage_.signalOpenImage().connect([&navigator](std::string source) {
    tessel::spawn(openImage(&navigator, std::move(source)));
  });
  get_style_context()->add_class("home-page");
  pack_start(titleBar_.widget(), Gtk::PACK_SHRINK);
  pack_start(syncFailureBar_, Gtk::PACK_SHRINK);

  historyColumn_.get_style_context()->add_class("history-column");
  wide_.pack_start(historyColumn_, Gtk::PACK_SHRINK);
  wide_.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), Gtk::PACK_SHRINK);
  wide_.pack_start(chatColumn_, Gtk::PACK_EXPAND_WIDGET);

  auto* carousel = HDY_CAROUSEL(carousel_->gobj());
  hdy_carousel_set_animation_duration(carousel, pageAnimationMs);
  g_signal_connect(
      carousel, "page-changed", G_CALLBACK(+[](HdyCarousel*, guint index, gpointer) {
        home::home().curPage.setValue(index == 0 ? HomePageEnum::history : HomePageEnum::chat);
      }),
      nullptr);
  narrow_.pack_start(*carousel_, Gtk::PACK_EXPAND_WIDGET);

  layouts_.add(wide_, "wide");
  layouts_.add(narrow_, "narrow");
  pack_start(layouts_, Gtk::PACK_EXPAND_WIDGET);

  signal_size_allocate().connect([this](Gtk::Allocation& size) { onResized(size.get_width()); });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attachToWindow(); });
  tessel::view::afterFirstLayout(*this, [this] {
    startOnce();
    timeTicker_ = tessel::SourceHandle(g_timeout_add_seconds(
        10,
        +[](gpointer) -> gboolean {
          home::home().timeRN.notify();
          return G_SOURCE_CONTINUE;
        },
        nullptr));
  });
  show_all();
  arrange(false);
}

HomePage::~HomePage() {
  keyPressed_.disconnect();
  backKeyPressed_.disconnect();
  windowActivated_.disconnect();
  if (shownPage == this) shownPage = nullptr;
}

HomePage* HomePage::shown() { return shownPage; }

// What the home screen starts once per run, after its first frame.
void HomePage::startOnce() {
  static bool started = false;
  if (std::exchange(started, true)) return;
  home::HomeState& state = home::home();
  home::loadAllHistories();
  tessel::spawn(tessel::returnFreedMemory());
  links::listenForIncomingLinks();
  home::listenAudioPlayer();
  home::switchChat();
  state.historyRN.notify();
  tessel::spawn(home::checkStoredHistories());
  // The check tells the user through the home screen, so it waits for one.
  if (state.ui && store::Stores::setting().autoCheckUpdate().get()) {
    tessel::spawn(tessel::update::AppUpdateIface::doUpdate(*state.ui));
  }
  tessel::spawn(res::MigrationFns::migrate());
}

void HomePage::attachToWindow() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || keyPressed_.connected()) return;
  keyPressed_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) { return onKeyPressed(*event); }, false);
  // After the control in focus, which may use the key itself (a popover closing, a search
  // field stopping).
  backKeyPressed_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (isOnTop() || !isBackKey(*event)) return false;
        navigator_.pop();
        return true;
      },
      true);
  // Back at the window, the person sees the chat whose notice may still stand.
  windowActivated_ = window->property_is_active().signal_changed().connect([window] {
    const auto& shownChat = home::home().curChatId;
    if (window->is_active() && shownChat) home::withdrawAnswerNotice(*shownChat);
  });
  if (auto* appWindow = dynamic_cast<Gtk::ApplicationWindow*>(window)) {
    installWindowShortcuts(*appWindow, homeWindowActions());
    if (Glib::RefPtr<Gtk::Application> application = appWindow->get_application())
      installShowChatAction(application);
  }
}

void HomePage::showChat(const std::string& chatId) {
  while (!isOnTop()) navigator_.pop();
  home::switchChat(chatId);
  tessel::spawn(switchPage(HomePageEnum::chat));
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->present();
}

bool HomePage::isOnTop() const { return navigator_.routes().size() == 1; }

bool HomePage::onKeyPressed(const GdkEventKey& event) {
  if (!isOnTop()) return false;
  const home::HomeState& state = home::home();
  const bool plainEscape =
      event.keyval == GDK_KEY_Escape && (event.state & gtk_accelerator_get_default_mod_mask()) == 0;
  if (plainEscape && state.curChatId && state.loadingChatIds.contains(*state.curChatId)) {
    chat::onStopStreamSub(*state.curChatId);
    return true;
  }
  if (isBackKey(event) && state.showsChatAlone()) {
    tessel::spawn(switchPage(HomePageEnum::history));
    return true;
  }
  if (!(event.state & GDK_CONTROL_MASK)) return false;
  switch (event.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if (inputBar_.input().text().empty()) return false;
      tessel::spawn(chat::onCreateRequest(home::home().curChatId.value_or("")));
      return true;
    default:
      return false;
  }
}

// Layout follows the window's width; rearranging waits for the allocation to finish.
void HomePage::onResized(int width) {
  if (width == width_) return;
  width_ = width;
  arrangeIdle_ = tessel::SourceHandle(g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* page = static_cast<HomePage*>(self);
        page->arrangeIdle_.release();
        const bool wide = page->width_ > maxNarrowWidth;
        page->arrange(wide);
        // Every write resets the narrow layout to the chat.
        page->showHistoryWidth(page->width_);
        home::home().isWide.setValue(wide);
        home::home().homeBottomRN.notify();
        return G_SOURCE_REMOVE;
      },
      this));
}

void HomePage::showHistoryWidth(int width) { historyColumn_.setWidth(historyWidthFor(width)); }

void HomePage::arrange(bool wide) {
  if (wideLayout_ == wide) return;
  wideLayout_ = wide;
  detach(historyPage_);
  detach(chatPage_);
  detach(inputBar_);
  if (wide) {
    historyColumn_.pack_start(historyPage_, Gtk::PACK_EXPAND_WIDGET);
    chatColumn_.pack_start(chatPage_, Gtk::PACK_EXPAND_WIDGET);
    chatColumn_.pack_start(inputBar_, Gtk::PACK_SHRINK);
  } else {
    auto* carousel = HDY_CAROUSEL(carousel_->gobj());
    for (int index = 0; Gtk::Widget * page : pages())
      hdy_carousel_insert(carousel, page->gobj(), index++);
    hdy_carousel_scroll_to_full(carousel, pages()[1]->gobj(), 0);
    narrow_.pack_start(inputBar_, Gtk::PACK_SHRINK);
  }
  // The carousel hides the pages it scrolls out of view; they show wherever they go next.
  // It also gives a page no more than its natural width unless the page asks to expand,
  // which in the wide row would widen the list's column.
  for (Gtk::Widget* page : pages()) {
    page->set_hexpand(!wide);
    page->set_child_visible(true);
    page->show();
  }
  layouts_.set_visible_child(wide ? "wide" : "narrow");
}

tessel::Task<void> HomePage::switchPage(HomePageEnum page) {
  // Only the narrow layout has pages to switch.
  if (!wideLayout_ || *wideLayout_) co_return;
  Gtk::Widget& target = *pages()[page == HomePageEnum::history ? 0 : 1];
  hdy_carousel_scroll_to_full(HDY_CAROUSEL(carousel_->gobj()), target.gobj(), pageAnimationMs);
  co_await tessel::sleepFor(std::chrono::milliseconds(pageAnimationMs));
}

}  // namespace quorix::view
