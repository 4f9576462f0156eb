/*
 * Streams an RGB PNG into memory with libpng. The constructor writes the header, `addRows` feeds
 * bands of pixbuf rows, and `finish` writes the end and hands over the bytes. Each write step
 * returns false after a libpng error, and its caller turns the recorded message into an Error. The
 * row counter ties the calls together: `finish` refuses until exactly `height` rows went in.
 */
#include "tessel/utils/png_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <csetjmp>

#include "tessel/error/error.h"

namespace tessel {

// libpng reports its errors by a long jump back to the setjmp of the call that failed, so
// every call into it sits alone in a function with no C++ object in its frame.
struct PngWriter::Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string bytes;
  int width = 0;
  int height = 0;
  int rowsWritten = 0;
  // The last libpng error message, truncated to fit; empty means none was reported.
  char failure[200] = "";

  static void collect(png_structp png, png_bytep data, png_size_t size) {
    // libpng passes back the pointer given to png_set_write_fn, so each encoded chunk is appended
    // to this encoder's `bytes`.
    static_cast<Encoder*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<char*>(data), size);
  }
  static void fail(png_structp png, png_const_charp message) {
    auto* self = static_cast<Encoder*>(png_get_error_ptr(png));
    g_strlcpy(self->failure, message, sizeof self->failure);
    png_longjmp(png, 1);
  }
  static void ignoreWarning(png_structp, png_const_charp) {}

  bool writeHeader() {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, this, &collect, nullptr);
    // Bit depth 8 with three channels and no interlacing, so rows are written one at a time in
    // order.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
  }
  bool writeRows(const guchar* pixels, int rowstride, int rows, bool alpha) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Drops the fourth byte of each pixel of RGBA rows.
    if (alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    // The size_t multiplication keeps the row offset from overflowing int on tall pixbufs.
    for (int row = 0; row < rows; ++row) png_write_row(png, pixels + size_t(row) * rowstride);
    return true;
  }
  bool writeEnd() {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
  }
};

PngWriter::PngWriter(int width, int height) : encoder_(std::make_unique<Encoder>()) {
  // Checked before any libpng call is made.
  if (width <= 0 || height <= 0) throw Error("Picture too large");
  encoder_->width = width;
  encoder_->height = height;
  encoder_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, encoder_.get(), &Encoder::fail,
                                          &Encoder::ignoreWarning);
  if (encoder_->png) encoder_->info = png_create_info_struct(encoder_->png);
  if (!encoder_->info || !encoder_->writeHeader()) {
    // A failed struct or info creation leaves no libpng message, so an empty `failure` is reported
    // as out of memory.
    const std::string failure = *encoder_->failure ? encoder_->failure : "Out of memory";
    png_destroy_write_struct(&encoder_->png, &encoder_->info);
    throw Error(failure);
  }
}

PngWriter::~PngWriter() { png_destroy_write_struct(&encoder_->png, &encoder_->info); }

void PngWriter::addRows(GdkPixbuf* band, int rows) {
  const bool alpha = gdk_pixbuf_get_has_alpha(band);
  // Each band must match the picture width and the 8-bit layout; e.g. with height 100 and 60 rows
  // written, adding 50 throws since 110 > 100.
  if (gdk_pixbuf_get_width(band) != encoder_->width || gdk_pixbuf_get_bits_per_sample(band) != 8 ||
      gdk_pixbuf_get_n_channels(band) != (alpha ? 4 : 3) || rows < 0 ||
      rows > gdk_pixbuf_get_height(band) || encoder_->rowsWritten + rows > encoder_->height) {
    throw Error("Rows that do not fit the picture");
  }
  if (!encoder_->writeRows(gdk_pixbuf_read_pixels(band), gdk_pixbuf_get_rowstride(band), rows,
                           alpha)) {
    throw Error(encoder_->failure);
  }
  // Counted only after libpng accepted the rows.
  encoder_->rowsWritten += rows;
}

std::string PngWriter::finish() {
  if (encoder_->rowsWritten != encoder_->height) throw Error("Rows missing from the picture");
  if (!encoder_->writeEnd()) throw Error(encoder_->failure);
  // Moved out of the encoder, not copied.
  return std::move(encoder_->bytes);
}

}  // namespace tessel
