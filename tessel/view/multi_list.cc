/*
 * Rearranges the settings groups when the scrolled window is resized. The size-allocate handler
 * records the new width, and an idle callback then calls arrange, which flips the box between
 * vertical and horizontal and sizes each group to a column. Adding a group clears the cached
 * layout, so arrange reapplies it to every group, the new one included.
 */
#include "tessel/view/multi_list.h"

namespace tessel::view {
namespace {

constexpr int sideInset = 17;

}  // namespace

MultiList::MultiList() {
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  columns_.set_spacing(groupGap);
  columns_.set_margin_start(sideInset);
  columns_.set_margin_end(sideInset);
  columns_.set_margin_top(groupGap);
  columns_.set_margin_bottom(groupGap);
  add(columns_);
  signal_size_allocate().connect([this](Gtk::Allocation& size) { onResized(size.get_width()); });
  arrange(0);
  show_all();
}

void MultiList::addGroup(Gtk::Widget& group) {
  group.set_valign(Gtk::ALIGN_START);
  columns_.pack_start(group, Gtk::PACK_SHRINK);
  group.show();
  columnWidth_ = -1;
  wide_.reset();
  arrange(width_);
}

// Rearranging waits for the allocation to finish.
void MultiList::onResized(int width) {
  // An unchanged width schedules nothing.
  if (width == width_) return;
  width_ = width;
  arrangeIdle_ = SourceHandle(g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* list = static_cast<MultiList*>(self);
        list->arrangeIdle_.release();
        list->arrange(list->width_);
        return G_SOURCE_REMOVE;
      },
      this));
}

void MultiList::arrange(int width) {
  const bool wide = width > maxNarrowWidth;
  // Example: at 800 px wide, (800 - 34 - 24) / 2 = 371 px per column; at narrow widths the value
  // is -1, which leaves each group at its natural width.
  const int columnWidth = wide ? (width - 2 * sideInset - groupGap) / 2 : -1;
  if (wide_ == wide && columnWidth_ == columnWidth) return;
  wide_ = wide;
  columnWidth_ = columnWidth;
  columns_.set_orientation(wide ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
  for (Gtk::Widget* group : columns_.get_children()) group->set_size_request(columnWidth, -1);
}

}  // namespace tessel::view
