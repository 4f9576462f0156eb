/*
 * Builds only the rows in view for a list of equal-height rows. A Gtk::Layout canvas is sized to
 * hold every row, but only rows crossing the viewport get widgets, taken from a pool that grows on
 * demand and is bound again as the view moves. The list keeps its own offset from the start edge
 * and maps it onto the layout's vertical adjustment, flipped when the list grows from the bottom.
 * Changes to the adjustment run placeRows. Canvas::on_size_allocate applies the offset again and
 * gives each shown row its width. Animated moves run on a frame-clock tick.
 */
#include "tessel/view/fixed_height_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessel::view {
namespace {

double easeInOutCubic(double t) {
  // Example: t = 0.25 gives 4·0.015625 = 0.0625, and t = 0.75 gives 1 − 0.5³/2 = 0.9375, so the
  // motion is slow at both ends.
  return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

}  // namespace

FixedHeightList::FixedHeightList(Shape shape, RowFactory createRow, RowBinder bindRow)
    : shape_(shape),
      createRow_(std::move(createRow)),
      bindRow_(std::move(bindRow)),
      canvas_(*this) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(canvas_);
  // Scrolling by the user and set_value from applyOffset both reach the list through this handler.
  adjustment()->signal_value_changed().connect(
      sigc::mem_fun(*this, &FixedHeightList::onValueChanged));
  canvas_.show();
  // count_ is still 0 here, so the canvas gets only the height of its two insets.
  updateExtent();
}

// A pending tick callback holds a raw pointer to this list, so it is removed before the list goes.
FixedHeightList::~FixedHeightList() { stopAnimation(); }

void FixedHeightList::setCount(size_t count) {
  count_ = count;
  // Every item may have changed: rows are bound again where they stand.
  for (Slot& slot : pool_) slot.index.reset();
  updateExtent();
}

void FixedHeightList::rebindAll() {
  for (const Slot& slot : pool_) {
    if (slot.index) bindRow_(*slot.row, *slot.index);
  }
}

double FixedHeightList::maxOffset() const {
  return std::max(0.0, adjustment()->get_upper() - adjustment()->get_page_size());
}

double FixedHeightList::viewportHeight() const { return adjustment()->get_page_size(); }

void FixedHeightList::jumpTo(double offset) {
  stopAnimation();
  offset_ = offset;
  applyOffset();
}

void FixedHeightList::animateTo(double offset, std::chrono::milliseconds duration) {
  // An unmapped list, or a duration of zero or less, moves at once instead of animating.
  if (!get_mapped() || duration.count() <= 0) {
    jumpTo(offset);
    return;
  }
  // The move starts from the current offset_, so a new animation picks up where an earlier one
  // stopped.
  const double target = std::clamp(offset, 0.0, maxOffset());
  animation_ = Animation{offset_, target, -1,
                         std::chrono::duration_cast<std::chrono::microseconds>(duration).count()};
  // Only one tick callback is added. A later animateTo replaces animation_ alone, and onTick reads
  // it afresh on every frame.
  if (!tick_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &onTick, this, nullptr);
}

Gtk::Widget* FixedHeightList::rowFor(size_t index) const {
  const auto found = std::find_if(pool_.begin(), pool_.end(),
                                  [index](const Slot& slot) { return slot.index == index; });
  return found == pool_.end() ? nullptr : found->row;
}

std::optional<size_t> FixedHeightList::indexOf(const Gtk::Widget& row) const {
  const auto found = std::find_if(pool_.begin(), pool_.end(),
                                  [&row](const Slot& slot) { return slot.row == &row; });
  return found == pool_.end() ? std::nullopt : found->index;
}

double FixedHeightList::adjustmentValueFor(double offset) const {
  const double clamped = std::clamp(offset, 0.0, maxOffset());
  // Example with fromBottom: a maxOffset of 500 and an offset of 100 give an adjustment value of
  // 400.
  return shape_.fromBottom ? maxOffset() - clamped : clamped;
}

void FixedHeightList::onValueChanged() {
  // During a resize the adjustment is being clamped by the layout, not moved by the user, so
  // offset_ is left as it is.
  if (resizing_) return;
  const double value = adjustment()->get_value();
  offset_ = shape_.fromBottom ? maxOffset() - value : value;
  placeRows();
  scrolled_.emit();
}

void FixedHeightList::applyOffset() {
  offset_ = std::clamp(offset_, 0.0, maxOffset());
  const double value = adjustmentValueFor(offset_);
  // set_value triggers onValueChanged, which places the rows and emits. Only an unchanged value
  // needs that work done here.
  if (adjustment()->get_value() != value) {
    adjustment()->set_value(value);
  } else {
    placeRows();
    scrolled_.emit();
  }
}

void FixedHeightList::updateExtent() {
  // Example: 1000 rows of 40 px with an inset of 8 give a canvas 40016 px tall.
  const auto height = static_cast<guint>(count_ * static_cast<size_t>(shape_.rowHeight) +
                                         2 * static_cast<size_t>(shape_.inset));
  resizing_ = true;
  canvas_.set_size(1, height);
  resizing_ = false;
  applyOffset();
}

int FixedHeightList::rowTop(size_t index) const {
  const int fromStart = shape_.inset + static_cast<int>(index) * shape_.rowHeight;
  if (!shape_.fromBottom) return fromStart;
  // A short list rests on the bottom edge.
  const auto canvasHeight = static_cast<int>(adjustment()->get_upper());
  // Example: with a canvas of 416 px, an inset of 8 and rows of 40 px, item 0 has its top at 416 −
  // 8 − 40 = 368.
  return canvasHeight - fromStart - shape_.rowHeight;
}

void FixedHeightList::placeRows() {
  const double viewport = viewportHeight();
  const double rowHeight = shape_.rowHeight;
  // The rows that show at least one pixel between the two edges of the view.
  const auto rowsTo = [&](double edge) { return (edge - shape_.inset) / rowHeight; };
  const auto clamped = [this](double rows) {
    return static_cast<size_t>(std::clamp(rows, 0.0, static_cast<double>(count_)));
  };
  // Example: with inset 0, rows of 40 px, offset 100 and a viewport of 200, first = floor(2.5) = 2
  // and end = ceil(7.5) = 8, so items 2 to 7 are shown. With no viewport height, no row is placed.
  const size_t first = viewport > 0 ? clamped(std::floor(rowsTo(offset_))) : 0;
  const size_t end = viewport > 0 ? clamped(std::ceil(rowsTo(offset_ + viewport))) : 0;

  for (Slot& slot : pool_) {
    // Slots that leave the view are freed first, so the loop below can reuse them for items that
    // come into view.
    if (slot.index && (*slot.index < first || *slot.index >= end)) slot.index.reset();
  }
  auto freeSlot = pool_.begin();
  for (size_t index = first; index < end; ++index) {
    if (rowFor(index)) continue;
    // freeSlot only moves forward, because the slots before it have already been checked or just
    // filled.
    freeSlot = std::find_if(freeSlot, pool_.end(), [](const Slot& slot) { return !slot.index; });
    if (freeSlot == pool_.end()) {
      Gtk::Widget* row = createRow_();
      canvas_.put(*row, shape_.inset, rowTop(index));
      // push_back may reallocate pool_, so freeSlot is taken again from the new end.
      pool_.push_back({row, std::nullopt, rowTop(index)});
      freeSlot = std::prev(pool_.end());
    }
    freeSlot->index = index;
    bindRow_(*freeSlot->row, index);
  }
  for (Slot& slot : pool_) {
    if (!slot.index) {
      // Unbound rows stay hidden inside the canvas until they are reused.
      slot.row->hide();
      continue;
    }
    // Moving queues a resize; rows that stay put cost nothing.
    if (const int top = rowTop(*slot.index); top != slot.top) {
      slot.top = top;
      canvas_.move(*slot.row, shape_.inset, top);
    }
    slot.row->show();
  }
}

void FixedHeightList::allocateRows(const Gtk::Allocation& canvas) {
  // Each row's width is the canvas width less one inset on each side, and never less than 1 px.
  const int width = std::max(1, canvas.get_width() - 2 * shape_.inset);
  for (const Slot& slot : pool_) {
    if (!slot.index || !slot.row->get_visible()) continue;
    Gtk::Allocation row(shape_.inset, rowTop(*slot.index), width, shape_.rowHeight);
    slot.row->size_allocate(row);
  }
}

void FixedHeightList::Canvas::on_size_allocate(Gtk::Allocation& allocation) {
  // The layout clamps the adjustment to its new size; the list keeps its own offset.
  list_.resizing_ = true;
  Gtk::Layout::on_size_allocate(allocation);
  list_.resizing_ = false;
  // Once the base allocation has clamped the adjustment, offset_ is clamped to the new maxOffset
  // and set again. A fromBottom list therefore keeps its distance from the bottom when the
  // viewport's height changes.
  list_.applyOffset();
  list_.allocateRows(allocation);
}

gboolean FixedHeightList::onTick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto& list = *static_cast<FixedHeightList*>(self);
  Animation& animation = *list.animation_;
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (animation.startMicros < 0) animation.startMicros = now;
  const double progress = std::min(1.0, static_cast<double>(now - animation.startMicros) /
                                            static_cast<double>(animation.durationMicros));
  // Each frame writes the eased offset and applies it through the adjustment, so the rows and
  // scrolled_ follow.
  list.offset_ = animation.from + (animation.to - animation.from) * easeInOutCubic(progress);
  list.applyOffset();
  if (progress < 1) return G_SOURCE_CONTINUE;
  // Zeroing tick_ before the callback removes itself keeps stopAnimation from removing it a second
  // time.
  list.tick_ = 0;
  list.animation_.reset();
  return G_SOURCE_REMOVE;
}

void FixedHeightList::stopAnimation() {
  // std::exchange passes the id on and zeroes tick_ in one step, so animating() then reports
  // false.
  if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), std::exchange(tick_, 0));
  animation_.reset();
}

}  // namespace tessel::view
