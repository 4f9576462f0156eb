/*
 * Tests PngWriter. It takes a width and height, receives pixel rows in order from GdkPixbuf bands
 * through addRows, and encodes them into PNG bytes in finish. The tests decode the result with a
 * GdkPixbufLoader and compare the colours of rows. addRows rejects a band of another width or rows
 * past the height. finish rejects a picture that still lacks rows, and a zero width is refused at
 * construction.
 */
#include "tessel/utils/png_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "tessel/error/error.h"
#include "tessel/utils/object_ref.h"

namespace tessel {
namespace {

// Makes a band three pixels wide filled with one RGBA value. adopt takes over the new pixbuf's
// reference.
ObjectRef<GdkPixbuf> band(bool alpha, int height, guint32 rgba) {
  auto pixels = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 3, height));
  gdk_pixbuf_fill(pixels.get(), rgba);
  return pixels;
}

ObjectRef<GdkPixbuf> decode(const std::string& png) {
  auto loader = ObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                          nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns its pixbuf, so ref takes a reference of its own before the loader is released.
  return picture ? ObjectRef<GdkPixbuf>::ref(picture) : ObjectRef<GdkPixbuf>();
}

std::string pixelAt(GdkPixbuf* picture, int y) {
  // Row y starts rowstride bytes per row into the buffer. The first three bytes there are the RGB
  // of its first pixel.
  const guchar* pixel = gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture);
  return std::string(reinterpret_cast<const char*>(pixel), 3);
}

// Bands of either kind, the last one only partly used, make one opaque picture in order.
TEST(PngWriter, JoinsBandsIntoOneOpaquePicture) {
  PngWriter writer(3, 5);
  // The first band has alpha and gives rows 0 and 1. Only 3 of the second band's 4 rows are used,
  // for rows 2 to 4, making 2 + 3 = 5 rows, the full height.
  writer.addRows(band(true, 2, 0x112233FF).get(), 2);
  writer.addRows(band(false, 4, 0x445566FF).get(), 3);
  const auto picture = decode(writer.finish());
  ASSERT_TRUE(picture);
  EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 5);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(picture.get()));
  EXPECT_EQ(pixelAt(picture.get(), 1), "\x11\x22\x33");
  EXPECT_EQ(pixelAt(picture.get(), 2), "\x44\x55\x66");
  EXPECT_EQ(pixelAt(picture.get(), 4), "\x44\x55\x66");
}

TEST(PngWriter, RefusesRowsThatDoNotFitAndAnUnfinishedPicture) {
  PngWriter writer(3, 2);
  // Three rows do not fit into a height of 2.
  EXPECT_THROW(writer.addRows(band(false, 3, 0).get(), 3), Error) << "past the last row";
  auto narrow = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 2, 2));
  EXPECT_THROW(writer.addRows(narrow.get(), 2), Error) << "another width";
  // After the refused calls one row is added, and finish with 1 of 2 rows throws.
  writer.addRows(band(false, 1, 0).get(), 1);
  EXPECT_THROW(writer.finish(), Error) << "a row missing";
  // A zero width is refused at construction.
  EXPECT_THROW(PngWriter(0, 1), Error);
}

}  // namespace
}  // namespace tessel
