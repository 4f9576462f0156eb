#pragma once

#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tessel::view {

// A scrolling list of rows of one fixed height that builds only the rows in view: a canvas
// as tall as every row together, and a pool of row widgets bound again to other items as
// the view moves. Long lists stay as cheap as a screenful.
class FixedHeightList : public Gtk::ScrolledWindow {
 public:
  struct Shape {
    int rowHeight = 0;
    // Space around the rows on every side.
    int inset = 0;
    // Item 0 at the bottom, the list growing upwards; offsets count from the bottom.
    bool fromBottom = false;
  };
  // A new row widget, managed: the list owns it.
  using RowFactory = std::function<Gtk::Widget*()>;
  // Shows item `index` in `row`, a widget the factory built.
  using RowBinder = std::function<void(Gtk::Widget& row, size_t index)>;

  FixedHeightList(Shape shape, RowFactory createRow, RowBinder bindRow);
  FixedHeightList(const FixedHeightList&) = delete;
  FixedHeightList& operator=(const FixedHeightList&) = delete;
  ~FixedHeightList() override;

  // Shows `count` items, binding every row in view again; the offset is kept.
  void setCount(size_t count);
  size_t count() const { return count_; }
  // Binds every row in view again, for items that changed in place.
  void rebindAll();

  // How far the view has moved from the start edge (the bottom when fromBottom).
  double offset() const { return offset_; }
  double maxOffset() const;
  double viewportHeight() const;
  void jumpTo(double offset);
  // Moves to `offset` with an ease-in-out curve; a later move replaces this one.
  void animateTo(double offset, std::chrono::milliseconds duration);
  bool animating() const { return tick_ != 0; }

  // Emitted on every change of the offset.
  sigc::signal<void>& signalScrolled() { return scrolled_; }

  // The row widgets built so far.
  size_t builtRows() const { return pool_.size(); }
  // The row that shows `index`, when it is in view.
  Gtk::Widget* rowFor(size_t index) const;
  // The item that `row` shows, if it shows one.
  std::optional<size_t> indexOf(const Gtk::Widget& row) const;

 private:
  struct Slot {
    Gtk::Widget* row;
    std::optional<size_t> index;
    int top = 0;
  };
  // Lays the rows out at the width it is given, which a plain layout leaves to the rows.
  class Canvas : public Gtk::Layout {
   public:
    explicit Canvas(FixedHeightList& list) : list_(list) {}

   protected:
    void on_size_allocate(Gtk::Allocation& allocation) override;

   private:
    FixedHeightList& list_;
  };
  struct Animation {
    double from;
    double to;
    gint64 startMicros;
    gint64 durationMicros;
  };

  Glib::RefPtr<const Gtk::Adjustment> adjustment() const { return canvas_.get_vadjustment(); }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return canvas_.get_vadjustment(); }
  double adjustmentValueFor(double offset) const;
  void onValueChanged();
  // Moves the view to the kept offset, clamped to what the canvas allows.
  void applyOffset();
  // Sets the canvas height and the view again at the kept offset.
  void updateExtent();
  void placeRows();
  int rowTop(size_t index) const;
  void allocateRows(const Gtk::Allocation& canvas);
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer self);
  void stopAnimation();

  Shape shape_;
  RowFactory createRow_;
  RowBinder bindRow_;
  Canvas canvas_;
  std::vector<Slot> pool_;
  size_t count_ = 0;
  double offset_ = 0;
  // Set while the canvas moves the adjustment itself, which must not change the offset.
  bool resizing_ = false;
  std::optional<Animation> animation_;
  guint tick_ = 0;
  sigc::signal<void> scrolled_;
};

}  // namespace tessel::view
