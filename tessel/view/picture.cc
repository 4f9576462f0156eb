/*
 * Paints a pixbuf into a drawing area, scaled by the same factor on both axes about the centre,
 * and optionally clipped to a rounded rectangle.
 */
#include "tessel/view/picture.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace tessel::view {
namespace {

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius) {
  // Clamps the radius so opposite corners never overlap; for example, 20 on an area 30 tall
  // becomes 15.
  radius = std::min({radius, width / 2, height / 2});
  cr->begin_new_sub_path();
  cr->arc(width - radius, radius, radius, -M_PI / 2, 0);
  cr->arc(width - radius, height - radius, radius, 0, M_PI / 2);
  cr->arc(radius, height - radius, radius, M_PI / 2, M_PI);
  cr->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

Picture::Picture(Fit fit, double cornerRadius) : fit_(fit), cornerRadius_(cornerRadius) {}

void Picture::setPixbuf(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  pixbuf_ = std::move(pixbuf);
  queue_draw();
}

bool Picture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!pixbuf_) return false;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double imageWidth = pixbuf_->get_width();
  const double imageHeight = pixbuf_->get_height();
  const double scaleX = width / imageWidth;
  const double scaleY = height / imageHeight;
  // Cover takes the larger factor, so the image overflows and is cropped; contain takes the
  // smaller, so the image fits whole. For a 200×100 image in a 100×100 area, cover gives 1.0 and
  // contain gives 0.5.
  const double scale = fit_ == Fit::cover ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
  if (cornerRadius_ > 0) {
    roundedRectangle(cr, width, height, cornerRadius_);
    cr->clip();
  }
  // Centres the scaled image. With cover the offset can be negative: in the example above it is
  // -50 horizontally, cutting 50 off each side.
  cr->translate((width - imageWidth * scale) / 2, (height - imageHeight * scale) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
  cr->paint();
  return true;
}

}  // namespace tessel::view
