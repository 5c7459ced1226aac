/*
 * Wraps libpng for encoding and decoding in memory. EncodePng checks the buffer size, then
 * encode() drives libpng's writer with a callback that appends to a string, and recovers from
 * libpng errors through setjmp. EncodeFramePng first converts display frames into packed RGB or
 * RGBA rows for EncodePng. DecodePngRgba uses libpng's simplified reading interface, and WriteFile
 * stores the bytes.
 */
#include "png_write.h"

#include <png.h>

#include <cstdio>

namespace sim {

namespace {
// An error handler must not return to libpng. The jump lands in encode's setjmp branch, which
// frees the structs and reports failure.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped.
void onWarning(png_structp, png_const_charp) {}
void append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void noFlush(png_structp) {}

int channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      // Every other type, RGB with alpha among them, counts as four channels.
      return 4;
  }
}

// No objects with destructors: libpng may leave by longjmp.
bool encode(std::string* out, uint32_t width, uint32_t height, int colorType, int bitDepth,
            const uint8_t* raw, size_t rowBytes, int compression) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    // This branch is also where onError's longjmp lands once info exists.
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, append, noFlush);
  png_set_compression_level(png, compression);
  // The fastest compression is asked for a picture wanted at once (the
  // desk's screen): row filters would cost it three times the compression
  // and save nothing on a screen of flat colours.
  if (compression <= 1) png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[256];
    int n = 1 << bitDepth;
    for (int i = 0; i < n; ++i) {
      // The greys are evenly spaced. Example: at bit depth 2, n is 4 and the entries are 0, 85,
      // 170 and 255.
      auto v = static_cast<png_byte>(i * 255 / (n - 1));
      palette[i] = {v, v, v};
    }
    png_set_PLTE(png, info, palette, n);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(raw + size_t(y) * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

std::string EncodePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                      const std::vector<uint8_t>& raw, int compression) {
  // Bits per row are rounded up to whole bytes. Example: grey at depth 1 and width 5 is 5 bits, so
  // one byte.
  size_t rowBytes = (size_t(width) * channels(colorType) * bitDepth + 7) / 8;
  // A buffer too short for all rows gives an empty result instead of a read past its end.
  if (raw.size() < rowBytes * height) return {};
  std::string out;
  if (!encode(&out, width, height, colorType, bitDepth, raw.data(), rowBytes, compression))
    return {};
  return out;
}

std::string EncodeFramePng(const uint8_t* frame, uint32_t width, uint32_t height,
                           uint32_t pixelSize, bool withAlpha, int compression) {
  const int ch = withAlpha ? 4 : 3;
  std::vector<uint8_t> raw(size_t(width) * height * ch);
  uint8_t* d = raw.data();
  for (size_t i = 0; i < size_t(width) * height; ++i, d += ch) {
    const uint8_t* p = frame + i * pixelSize;
    if (pixelSize == 4) {
      // Four-byte pixels are stored blue, green, red, so they are swapped into RGB order; the
      // fourth byte is ignored.
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
    } else if (pixelSize == 2) {
      // The 16-bit value is p[1]:p[0]. Red takes its top five bits, green the next six and blue
      // the low five, each moved to the top of a byte with zeros below. Example: 0xFFFF gives 248,
      // 252, 248.
      d[0] = p[1] & 0xF8;
      d[1] = static_cast<uint8_t>((p[1] << 5) | ((p[0] >> 3) & 0x1C));
      d[2] = static_cast<uint8_t>(p[0] << 3);
    } else {
      // Any other pixel size gives black.
      d[0] = d[1] = d[2] = 0;
    }
    if (withAlpha) d[3] = 255;
  }
  return EncodePng(width, height, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, raw,
                   compression);
}

bool DecodePngRgba(const std::string& png, uint32_t& width, uint32_t& height,
                   std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows of width times four bytes.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = image.width;
  height = image.height;
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and both the write and the close must succeed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace sim
