#pragma once

#include <memory>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace tessel {

// An opaque PNG encoded a band of rows at a time, so a tall picture is compressed while its
// next part is still being drawn and is never held whole. One thread at a time may use it.
class PngWriter {
 public:
  // A picture of `width` × `height` pixels, 8-bit RGB.
  PngWriter(int width, int height);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Appends the first `rows` rows of `band`, an 8-bit RGB or RGBA pixbuf as wide as the
  // picture; an alpha channel is dropped. Fails past the picture's last row.
  void addRows(GdkPixbuf* band, int rows);
  // The whole file; fails unless every row was added.
  std::string finish();

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace tessel
