/*
 * Shows the saved image and audio files as cards in two tabs. Switching tabs sets type_, whose
 * listener spawns load. load keeps at most one listing running and repeats loadOnce until the
 * listed files match the shown tab. loadOnce fades out the old cards, lists the files of the new
 * type and adds one card per file. Deleting a file through its card runs dropCard, which notifies
 * the home view and folds the card away. The coroutines hold a weak_ptr to alive_ and return after
 * a wait once it has expired.
 */
#include "quorix_app/view/settings/res_page.h"

#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <handy.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/audio_res_card.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/view/error_view.h"
#include "tessel/view/fade_in.h"
#include "tessel/view/image_card.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

using namespace std::chrono_literals;
using res::ResType;

// Length of each card's slide and fade, and of the wait before the old cards are removed.
constexpr std::chrono::milliseconds cardAnimation = 250ms;
// The image page closes first, so the card leaves where the person can see it.
constexpr std::chrono::milliseconds afterImagePage = 500ms;
// Card edge in pixels. By integer division the grid fits (840 + 12) / (150 + 12) = 5 cards per
// line at most.
constexpr int cardSize = 150;
constexpr int gridSpacing = 12;
constexpr int gridMaxWidth = 840;

struct TypeLook {
  const char* name;
  const char* icon;
};
constexpr std::array<TypeLook, 2> typeLooks = {{
    {"image", "image-x-generic-symbolic"},
    {"audio", "emblem-music-symbolic"},
}};
// Picks an entry by ResType's numeric value.
const TypeLook& lookOf(ResType type) { return typeLooks[static_cast<size_t>(type)]; }

std::string titleOf(ResType type) {
  return type == ResType::image ? l10n::l10n.image() : l10n::l10n.audio();
}

}  // namespace

ResPage::ResPage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  for (const ResType type : {ResType::image, ResType::audio}) {
    Gtk::Widget& page = tabPage(type);
    stack_.add(page, lookOf(type).name, titleOf(type));
    stack_.child_property_icon_name(page) = lookOf(type).icon;
  }
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  // Any change of the shown child, from a tap or from showType, becomes a type_ change, and that
  // change starts a load.
  onTab_ = stack_.property_visible_child_name().signal_changed().connect([this] {
    type_.setValue(stack_.get_visible_child_name() == lookOf(ResType::audio).name ? ResType::audio
                                                                                  : ResType::image);
  });

  GtkWidget* switcher = hdy_view_switcher_new();
  hdy_view_switcher_set_stack(HDY_VIEW_SWITCHER(switcher), stack_.gobj());
  hdy_view_switcher_set_policy(HDY_VIEW_SWITCHER(switcher), HDY_VIEW_SWITCHER_POLICY_WIDE);
  Gtk::Widget* tabs = Gtk::manage(Glib::wrap(switcher));
  tabs->set_halign(Gtk::ALIGN_CENTER);
  tabs->set_margin_top(12);
  tabs->set_margin_bottom(6);
  pack_start(*tabs, Gtk::PACK_SHRINK);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // Both a type_ change and the first layout ask for a load; load drops requests that arrive while
  // one runs.
  onType_ = tessel::RNode::listener([this] { tessel::spawn(load(this, alive_)); });
  type_.addListener(onType_);
  tessel::view::afterFirstLayout(*this, [this] { tessel::spawn(load(this, alive_)); });
}

// The stack shows other children as it is taken apart; that is no tab tap.
ResPage::~ResPage() {
  onTab_.disconnect();
  type_.removeListener(onType_);
}

void ResPage::showType(ResType type) { stack_.set_visible_child(lookOf(type).name); }

Gtk::Widget& ResPage::tabPage(ResType type) {
  Tab& tab = tabOf(type);
  tab.grid = Gtk::make_managed<Gtk::FlowBox>();
  tab.grid->set_selection_mode(Gtk::SELECTION_NONE);
  tab.grid->set_homogeneous(true);
  tab.grid->set_column_spacing(gridSpacing);
  tab.grid->set_row_spacing(gridSpacing);
  tab.grid->set_min_children_per_line(1);
  tab.grid->set_max_children_per_line((gridMaxWidth + gridSpacing) / (cardSize + gridSpacing));
  tab.grid->set_valign(Gtk::ALIGN_START);
  tab.grid->set_margin_top(12);
  tab.grid->set_margin_bottom(18);
  tab.grid->set_margin_start(18);
  tab.grid->set_margin_end(18);
  // The clamp keeps the grid at most 840 pixels wide on wider windows.
  GtkWidget* clamp = hdy_clamp_new();
  hdy_clamp_set_maximum_size(HDY_CLAMP(clamp), gridMaxWidth);
  gtk_container_add(GTK_CONTAINER(clamp), GTK_WIDGET(tab.grid->gobj()));
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled->add(*Gtk::manage(Glib::wrap(clamp)));

  GtkWidget* empty = hdy_status_page_new();
  tab.empty = HDY_STATUS_PAGE(empty);
  hdy_status_page_set_icon_name(tab.empty, lookOf(type).icon);
  hdy_status_page_set_title(tab.empty, tessel::l10n::LibL10n::current().empty().c_str());

  // Each tab is a stack of the scrolling grid, named "grid", and the status page, named "empty";
  // showEmptyState switches between them by name.
  tab.content = Gtk::make_managed<Gtk::Stack>();
  tab.content->add(*scrolled, "grid");
  tab.content->add(*Gtk::manage(Glib::wrap(empty)), "empty");
  tab.content->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  return *tab.content;
}

// A load asked for while one runs is not started; the running one loads again when the tab
// shown changed meanwhile, so the grid always ends up showing the tab's own files.
tessel::Task<void> ResPage::load(ResPage* self, std::weak_ptr<bool> alive) {
  // A second call while loading_ is set returns at once; the running load picks up the new tab
  // through its loop.
  if (alive.expired() || self->loading_) co_return;
  self->loading_ = true;
  std::exception_ptr failure;
  try {
    do {
      co_await loadOnce(self, alive);
      if (alive.expired()) co_return;
    } while (self->filesType_ != self->type_.value());
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  self->loading_ = false;
  if (failure) {
    tessel::Loggers::app().warning("Resources not listed", failure);
    const std::string why = tessel::errorMessageOf(failure);
    // The error text goes on the status page of the tab now shown.
    hdy_status_page_set_description(self->tabOf(self->type_.value()).empty, why.c_str());
    self->showEmptyState(self->type_.value());
  }
}

tessel::Task<void> ResPage::loadOnce(ResPage* self, std::weak_ptr<bool> alive) {
  const ResType type = self->type_.value();
  // Only existing cards need fading out, so an empty list skips the wait.
  if (!self->files_.empty()) {
    for (const auto& [path, revealer] : self->cards_) {
      revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
      revealer->set_reveal_child(false);
    }
    co_await tessel::sleepFor(cardAnimation);
    if (alive.expired()) co_return;
  }
  // The old cards sit in the grid of the type they were listed for, which may not be the tab now
  // shown.
  Gtk::FlowBox& shown = *self->tabOf(self->filesType_).grid;
  for (Gtk::Widget* child : shown.get_children()) shown.remove(*child);
  self->cards_.clear();
  self->files_.clear();
  // Cards and files were cleared before this await, so both stay empty during the listing.
  std::vector<std::string> paths = co_await res::listRes(type);
  if (alive.expired()) co_return;
  self->files_ = std::move(paths);
  self->filesType_ = type;
  for (const std::string& path : self->files_) self->addCard(type, path);
  self->showEmptyState(type);
}

void ResPage::addCard(ResType type, const std::string& path) {
  auto* revealer = Gtk::make_managed<Gtk::Revealer>();
  // Cards come in from the right, fading in as they slide.
  revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  revealer->set_transition_duration(cardAnimation.count());
  revealer->set_halign(Gtk::ALIGN_CENTER);
  revealer->add(cardFor(type, path));
  tabOf(type).grid->add(*revealer);
  revealer->show_all();
  // FlowBox wraps each added widget in a FlowBoxChild, and that parent has to be shown as well.
  revealer->get_parent()->show();
  revealer->set_reveal_child(true);
  tessel::view::fadeIn(*revealer, cardAnimation);
  cards_[path] = revealer;
}

Gtk::Widget& ResPage::cardFor(ResType type, const std::string& path) {
  if (type == ResType::audio) {
    // The audio card's callback drops its card with no delay.
    return *Gtk::make_managed<AudioResCard>(
        path, [this, path] { tessel::spawn(dropCard(this, alive_, path, 0ms)); });
  }
  auto onRet = [this, alive = std::weak_ptr(alive_), path](tessel::view::ImagePageRet ret) {
    // Only a deletion reported by the image page leads to removing the file.
    if (ret.deleted && !alive.expired()) tessel::spawn(deleteImage(this, alive, path));
  };
  return *Gtk::make_managed<tessel::view::ImageCard>(tessel::view::ImageCardArgs{
      .source = path, .tag = path, .size = cardSize, .onRet = std::move(onRet)});
}

tessel::Task<void> ResPage::deleteImage(ResPage* self, std::weak_ptr<bool> alive,
                                        std::string path) {
  std::exception_ptr failure;
  try {
    co_await res::deleteRes(ResType::image, path);
  } catch (const tessel::Error&) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) {
    co_await tessel::view::showErrDialog(dynamic_cast<Gtk::Window*>(self->get_toplevel()), failure);
    co_return;
  }
  co_await dropCard(self, alive, std::move(path), afterImagePage);
}

// The file at `path` is gone: a chat that shows it says so, and its card folds away.
tessel::Task<void> ResPage::dropCard(ResPage* self, std::weak_ptr<bool> alive, std::string path,
                                     std::chrono::milliseconds before) {
  // The home view is notified at once, before any wait or liveness check.
  home::home().notifyItemsWithFile(path);
  if (before.count() > 0) co_await tessel::sleepFor(before);
  if (alive.expired()) co_return;
  if (const auto card = self->cards_.find(path); card != self->cards_.end()) {
    card->second->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
    card->second->set_reveal_child(false);
    co_await tessel::sleepFor(cardAnimation);
    if (alive.expired()) co_return;
  }
  // A load may have replaced the cards meanwhile.
  if (const auto card = self->cards_.find(path); card != self->cards_.end()) {
    // The revealer's parent is the FlowBoxChild, so that is what leaves the grid.
    self->tabOf(self->filesType_).grid->remove(*card->second->get_parent());
    self->cards_.erase(card);
  }
  // The path leaves files_ even when no card for it was found.
  std::erase(self->files_, path);
  self->showEmptyState(self->filesType_);
}

Gtk::Widget* ResPage::cardOf(const std::string& path) {
  const auto card = cards_.find(path);
  // Returns the card widget inside the revealer, or null when no card shows that path.
  return card == cards_.end() ? nullptr : card->second->get_child();
}

void ResPage::showEmptyState(ResType type) {
  Tab& tab = tabOf(type);
  // A tab whose files are not the ones listed shows the empty page; after images are listed, the
  // audio tab shows "empty".
  tab.content->set_visible_child(files_.empty() || filesType_ != type ? "empty" : "grid");
}

bool ResPage::showsEmpty(ResType type) const {
  // True while that tab's stack shows its status page.
  return tabs_[static_cast<size_t>(type)].content->get_visible_child_name() == "empty";
}

}  // namespace quorix::view
