#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace tessel::testing {

// Writes a PNG of one colour (0xRRGGBBAA) to `path`; whether it was written.
inline bool savePicture(const std::string& path, int width, int height, guint32 rgba) {
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixels, rgba);
  const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

}  // namespace tessel::testing
