#pragma once

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorix_app/core/res/res_files.h"
#include "tessel/async/task.h"
#include "tessel/node/v_node.h"

typedef struct _HdyStatusPage HdyStatusPage;

namespace quorix::view {

// The pictures and audio files the app keeps, one tab each, as a grid of cards: a picture
// opens the image page, which can delete it; an audio card plays and deletes its file.
class ResPage : public Gtk::Box {
 public:
  ResPage();
  ~ResPage() override;

  res::ResType shownType() const { return type_.value(); }
  // As a tap on the kind's tab.
  void showType(res::ResType type);
  bool loading() const { return loading_; }
  // The files whose cards are shown, in the grid's order.
  const std::vector<std::string>& files() const { return files_; }
  // The card of `path` in the grid, or null.
  Gtk::Widget* cardOf(const std::string& path);
  // Whether the kind's tab shows its empty state.
  bool showsEmpty(res::ResType type) const;

 private:
  struct Tab {
    Gtk::Stack* content = nullptr;
    Gtk::FlowBox* grid = nullptr;
    HdyStatusPage* empty = nullptr;
  };

  static tessel::Task<void> load(ResPage* self, std::weak_ptr<bool> alive);
  static tessel::Task<void> loadOnce(ResPage* self, std::weak_ptr<bool> alive);
  static tessel::Task<void> deleteImage(ResPage* self, std::weak_ptr<bool> alive, std::string path);
  static tessel::Task<void> dropCard(ResPage* self, std::weak_ptr<bool> alive, std::string path,
                                     std::chrono::milliseconds before);
  Gtk::Widget& tabPage(res::ResType type);
  Gtk::Widget& cardFor(res::ResType type, const std::string& path);
  void addCard(res::ResType type, const std::string& path);
  void showEmptyState(res::ResType type);
  Tab& tabOf(res::ResType type) { return tabs_[static_cast<size_t>(type)]; }

  tessel::VNode<res::ResType> type_{res::ResType::image};
  tessel::RNode::Listener onType_;
  sigc::connection onTab_;
  Gtk::Stack stack_;
  std::array<Tab, 2> tabs_;
  std::vector<std::string> files_;
  // By file: the revealer that animates its card in the grid.
  std::map<std::string, Gtk::Revealer*> cards_;
  res::ResType filesType_ = res::ResType::image;
  bool loading_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorix::view
