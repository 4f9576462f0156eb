#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

namespace tessel::view {

// Draws a picture scaled to its area: cropped to fill it, or whole and centred.
class Picture : public Gtk::DrawingArea {
 public:
  enum class Fit { cover, contain };

  explicit Picture(Fit fit, double cornerRadius = 0);

  void setPixbuf(Glib::RefPtr<Gdk::Pixbuf> pixbuf);
  const Glib::RefPtr<Gdk::Pixbuf>& pixbuf() const { return pixbuf_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Fit fit_;
  double cornerRadius_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

}  // namespace tessel::view
