/*
 * Loads a PNG picture named by works.ui.imageName into the display's working or background buffer.
 * getPng opens the file and passes a heap-allocated PngLoad to decode. decode checks the
 * signature, creates libpng's read and info structures, and checks the picture's size, depth,
 * colour type and position. It then reads every row and lets store convert RGBA to the display's
 * blue, green, red and zero-byte layout. Whatever decode acquires is recorded in PngLoad, so
 * getPng frees it through release however decode ended, and presents only after a successful write
 * to the working buffer.
 */
#include "display/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/works.h"
#include "display/framebuffer.h"
#include "platform/platform.h"

namespace {

// Everything a load holds, kept outside the function that arms libpng's
// error return, so that a longjmp out of the decoder leaves nothing behind.
struct PngLoad {
  // Holds "<imageName>.png"; snprintf cuts a longer name to 199 characters.
  char path[200] = {};
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  // Counts only the rows actually allocated, so release frees exactly those.
  png_uint_32 rowCount = 0;
};

// The decoder's complaints are summed up by our own messages.
void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}

// Each step skips what was never created, so release works after a failure at any point: rows
// first, then libpng's structures, then the file.
void release(PngLoad& l) {
  if (l.rows != nullptr) {
    for (png_uint_32 i = 0; i < l.rowCount; ++i) std::free(l.rows[i]);
    std::free(l.rows);
  }
  if (l.png != nullptr)
    png_destroy_read_struct(&l.png, l.info != nullptr ? &l.info : nullptr, nullptr);
  if (l.file != nullptr) std::fclose(l.file);
}

// Copies the decoded rows into `target`: blue, green, red and a zero byte
// per pixel; the alpha channel is not used.
void store(const PngLoad& l, png_uint_32 width, int32_t x0, int32_t y0, const FrameBuffer* fb,
           uint8_t* target) {
  for (png_uint_32 y = 0; y < l.rowCount; ++y) {
    png_const_bytep src = l.rows[y];
    // For example, with lineSize 3200, pixelSize 4, x0 10 and y0 2, the first pixel lands at byte
    // 2 * 3200 + 10 * 4 = 6440.
    uint8_t* dst = target + size_t(y0 + int32_t(y)) * fb->lineSize + size_t(x0) * fb->pixelSize;
    // Both sides step 4 bytes per pixel, which holds because decode accepts only 8-bit RGBA on a
    // 4-byte display.
    for (png_uint_32 x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 0;
    }
  }
}

// Holds no object with a destructor: libpng leaves it by longjmp.
// Returns true when the picture was written into `target`.
bool decode(PngLoad* l, const FrameBuffer* fb, int32_t x0, int32_t y0, uint8_t* target) {
  const char* path = l->path;
  unsigned char header[8];
  // The signature is read here, so png_set_sig_bytes later tells libpng that 8 bytes are already
  // consumed.
  if (std::fread(header, 1, 8, l->file) != 8 || png_sig_cmp(header, 0, 8) != 0) {
    logError("%s image is not a PNG file", path);
    return false;
  }
  l->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
  if (l->png == nullptr) {
    logError("%s PNG_create_read_struct failed", path);
    return false;
  }
  l->info = png_create_info_struct(l->png);
  if (l->info == nullptr) {
    logError("%s PNG_create_info_struct failed", path);
    return false;
  }
  // A libpng error while reading the header jumps back here; the second setjmp re-arms it with the
  // reading-stage message.
  if (setjmp(png_jmpbuf(l->png))) {
    logError("%s error during init_io", path);
    return false;
  }
  png_init_io(l->png, l->file);
  png_set_sig_bytes(l->png, 8);
  png_read_info(l->png, l->info);
  const png_uint_32 width = png_get_image_width(l->png, l->info);
  const png_uint_32 height = png_get_image_height(l->png, l->info);
  const int bitDepth = png_get_bit_depth(l->png, l->info);
  const int colorType = png_get_color_type(l->png, l->info);
  if (width > fb->width) {
    logError("%s image has %d cols not %d", path, int(width), int(fb->width));
    return false;
  }
  if (height > fb->height) {
    logError("%s image has %d rows not %d", path, int(height), int(fb->height));
    return false;
  }
  if (bitDepth != 8 || fb->pixelSize != 4 || colorType != PNG_COLOR_TYPE_RGB_ALPHA) {
    logError("%s image has %d pixels not %d or color_type is %d not %d", path, bitDepth,
             int(fb->pixelSize), colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    return false;
  }
  // A picture placed partly off the screen would be written past the buffer.
  if (x0 < 0 || y0 < 0 || int64_t{x0} + width > fb->width || int64_t{y0} + height > fb->height) {
    logError("%s image does not fit at %d, %d", path, int(x0), int(y0));
    return false;
  }
  png_read_update_info(l->png, l->info);
  if (setjmp(png_jmpbuf(l->png))) {
    logError("%s error during reading image", path);
    return false;
  }
  // At least one pointer is allocated even for height 0, so null can only mean out of memory.
  l->rows = static_cast<png_bytep*>(std::calloc(height ? height : 1, sizeof(png_bytep)));
  if (l->rows == nullptr) {
    logError("%s unable to alloc row_pointers for image", path);
    return false;
  }
  const size_t rowBytes = png_get_rowbytes(l->png, l->info);
  for (png_uint_32 y = 0; y < height; ++y) {
    l->rows[y] = static_cast<png_bytep>(std::malloc(rowBytes));
    if (l->rows[y] == nullptr) {
      logError("%s unable to alloc row_pointers[%d] for image", path, int(y));
      return false;
    }
    // If malloc fails at row 3, rowCount stays 3 and release frees rows 0 to 2.
    l->rowCount = y + 1;
  }
  png_read_image(l->png, l->rows);
  store(*l, width, x0, y0, fb, target);
  return true;
}

}  // namespace

void getPng(Works& works, int target) {
  FrameBuffer* fb = works.proc.fbCtx;
  if (fb == nullptr) return;
  auto* l = new PngLoad;
  std::snprintf(l->path, sizeof l->path, "%s.png", works.ui.imageName);
  l->file = std::fopen(l->path, "rb");
  if (l->file == nullptr) {
    logError("%s image could not be opened", l->path);
  } else {
    uint8_t* buffer = target != 0 ? fb->back : fb->work;
    if (target != 0) fbBackChanged(fb);
    bool ok = decode(l, fb, works.display.imageX, works.display.imageY, buffer);
    if (ok && target == 0) fbRealize(fb);
  }
  // Runs on every path, including a failed open where only path is set.
  release(*l);
  delete l;
}
