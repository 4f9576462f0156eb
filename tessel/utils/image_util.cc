/*
 * Decodes pictures with gdk-pixbuf on workers, re-encodes them as JPEG, and reads a PNG's
 * dimensions from its header. decode lets the loader sniff the format, while compress first maps
 * the MIME type through loaderType; both then call decodePicture.
 */
#include "tessel/utils/image_util.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/utils/object_ref.h"

namespace tessel {
namespace {

// The loader's type for `mime`; empty lets the loader tell the format from the bytes.
std::optional<std::string> loaderType(const std::optional<std::string>& mime) {
  // None refuses the input. An empty type, returned for an image type not listed such as
  // "image/bmp", lets the loader sniff.
  if (!mime || !ImageUtil::isImage(*mime)) return std::nullopt;
  if (*mime == "image/jpeg" || *mime == "image/jpg") return "image/jpeg";
  if (*mime == "image/png" || *mime == "image/gif" || *mime == "image/tiff" ||
      *mime == "image/webp") {
    return *mime;
  }
  return "";
}

ObjectRef<GdkPixbuf> decodePicture(const std::string& bytes, const std::string& type) {
  GError* error = nullptr;
  auto loader = ObjectRef<GdkPixbufLoader>::adopt(
      type.empty() ? gdk_pixbuf_loader_new()
                   : gdk_pixbuf_loader_new_with_mime_type(type.c_str(), &error));
  // Only the MIME-type constructor can report an error here.
  if (error) {
    g_error_free(error);
    throw Error("No decoder for: " + type);
  }
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // Closing also ends a load that failed, which the loader insists on.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  // Whichever call set the error, it is only freed; callers get "Invalid image" without its text.
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf) throw Error("Invalid image");
  // The loader owns the pixbuf it hands out, so a reference of our own is taken before the loader
  // is released.
  return ObjectRef<GdkPixbuf>::ref(pixbuf);
}

std::string encodeJpeg(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // No options follow "jpeg", so the encoder's default quality applies.
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, nullptr);
  throwIfError(error);
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Big-endian, as PNG writes its numbers.
uint32_t readUint32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // Each step shifts in one more byte: 00 00 01 00 gives 256.
  for (size_t i = at; i < at + 4; i++) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

bool ImageUtil::fitsJpeg(std::string_view png) {
  constexpr uint32_t jpegMaxSide = 65535;
  // The signature, then the header chunk's length and type, then its width and height.
  constexpr std::string_view signature = "\x89PNG\r\n\x1A\n";
  // The length check keeps the reads at 16–23 in range. Width sits at 16 and height at 20, after
  // the 8-byte signature, the chunk length and "IHDR" at 12.
  if (!png.starts_with(signature) || png.size() < 24 || png.substr(12, 4) != "IHDR") return true;
  return readUint32(png, 16) <= jpegMaxSide && readUint32(png, 20) <= jpegMaxSide;
}

Task<ObjectRef<GdkPixbuf>> ImageUtil::decode(std::string bytes) {
  auto work = [bytes = std::move(bytes)] { return decodePicture(bytes, ""); };
  co_return co_await onWorker(std::move(work));
}

Task<std::string> ImageUtil::compress(std::string bytes, std::optional<std::string> mime) {
  const std::optional<std::string> type = loaderType(mime);
  if (!type) throw Error("No decoder for: " + mime.value_or("null"));
  // The bytes and type move into the lambda so the worker owns them; the pixbuf is released once
  // the JPEG is encoded.
  auto work = [bytes = std::move(bytes), type = *type] {
    const ObjectRef<GdkPixbuf> picture = decodePicture(bytes, type);
    return encodeJpeg(picture.get());
  };
  co_return co_await onWorker(std::move(work));
}

}  // namespace tessel
