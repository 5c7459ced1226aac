#include "display/text.h"

#include FT_GLYPH_H

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/draw_list.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "platform/platform.h"

namespace {

// A rendered glyph as putString needs it: the 8-bit coverage rows and the
// metrics, all as FreeType delivered them.
struct Glyph {
  bool loaded = false;
  int rows = 0;
  int pitch = 0;
  FT_Pos height = 0;
  FT_Pos bearingY = 0;
  FT_Pos advanceX = 0;
  FT_Pos advanceY = 0;
  std::vector<uint8_t> bits;
};

// Every glyph of a slot is rendered once and kept: rendering is the bulk of
// the cost of a frame, and a face at a fixed size renders a character the
// same way every time. The mutex also keeps two threads off the face's
// single glyph slot.
struct SlotCache {
  std::mutex m;
  Glyph* ascii[128] = {};
  std::unordered_map<uint32_t, std::unique_ptr<Glyph>> glyphs;

  void clear() {
    glyphs.clear();
    std::memset(ascii, 0, sizeof ascii);
  }
};

SlotCache caches[kFontSlots];
// Beyond this many characters per slot (texts from outside can hold any
// code point) glyphs are rendered afresh instead of kept.
constexpr size_t kCacheLimit = 4096;
std::atomic<bool> cacheOn{true};

bool slotUsable(int n) { return n >= 0 && n < kFontSlots && fonts::face[n] != nullptr; }

// Renders code point `code` of slot n into the face's glyph slot and copies
// what putString uses into `g`.
void render(int n, uint32_t code, Glyph& g) {
  g = Glyph{};
  if (FT_Load_Char(fonts::face[n], code, FT_LOAD_RENDER) != 0) return;
  FT_GlyphSlot s = fonts::slot[n];
  g.loaded = true;
  g.height = s->metrics.height;
  g.bearingY = s->metrics.horiBearingY;
  g.advanceX = s->advance.x;
  g.advanceY = s->advance.y;
  // Rows run downwards in the bitmaps FreeType renders; a bitmap stored
  // upwards (negative pitch) is not drawn.
  if (s->bitmap.buffer != nullptr && s->bitmap.pitch > 0) {
    g.rows = static_cast<int>(s->bitmap.rows);
    g.pitch = s->bitmap.pitch;
    g.bits.assign(s->bitmap.buffer, s->bitmap.buffer + size_t(g.rows) * size_t(g.pitch));
  }
}

// The glyph of `code` in slot n: from the cache, or freshly rendered into
// `scratch` when the cache is off. The slot's mutex must be held.
const Glyph& glyphFor(int n, uint32_t code, Glyph& scratch) {
  if (!cacheOn.load(std::memory_order_relaxed)) {
    render(n, code, scratch);
    return scratch;
  }
  SlotCache& c = caches[n];
  if (code < 128 && c.ascii[code] != nullptr) return *c.ascii[code];
  auto it = c.glyphs.find(code);
  if (it != c.glyphs.end()) return *it->second;
  if (c.glyphs.size() >= kCacheLimit) {
    render(n, code, scratch);
    return scratch;
  }
  auto g = std::make_unique<Glyph>();
  render(n, code, *g);
  Glyph* p = g.get();
  c.glyphs.emplace(code, std::move(g));
  if (code < 128) c.ascii[code] = p;
  return *p;
}

void blendGlyph(const Glyph& g, FT_Pos penX, FT_Pos penY, uint8_t red, uint8_t green, uint8_t blue,
                FrameBuffer* fb) {
  const int64_t left = penX / 64;
  const int64_t bottom = (penY + g.height - g.bearingY) / 64;
  for (int r = 0; r < g.rows; ++r) {
    const uint8_t* row = &g.bits[size_t(g.rows - 1 - r) * size_t(g.pitch)];
    const int64_t rowOffset = (bottom - r) * int64_t{fb->lineSize};
    for (int c = 0; c < g.pitch; ++c) {
      const uint8_t a = row[c];
      if (a == 0) continue;
      // A text longer than the line is cut at the screen's edge: past it a
      // pixel would land at the start of the next row.
      if (left + c < 0 || left + c >= int64_t{fb->width}) continue;
      int64_t off = rowOffset + (left + c) * 4;
      if (off < 0 || off + 3 >= int64_t{fb->memSize}) continue;
      uint8_t* p = fb->work + off;
      p[0] = BlendByte(a, blue, p[0]);
      p[1] = BlendByte(a, green, p[1]);
      p[2] = BlendByte(a, red, p[2]);
      p[3] = 0;
    }
  }
}

}  // namespace

void SetGlyphCache(bool on) { cacheOn.store(on); }

void TTFLoad(const char* path, int size, int n) {
  if (n < 0 || n >= kFontSlots) {
    logError("Font slot %d out of range", n);
    return;
  }
  // Every load announces the library; it is set up by the first one only,
  // and the faces of all slots share it.
  logInfo("Iinitializing FreeType");
  if (fonts::library == nullptr) {
    if (FT_Init_FreeType(&fonts::library) != 0) {
      logError("Error initializing FreeType");
      fonts::library = nullptr;
      return;
    }
  }
  std::lock_guard<std::mutex> lock(caches[n].m);
  caches[n].clear();
  if (fonts::face[n] != nullptr) FT_Done_Face(fonts::face[n]);
  fonts::face[n] = nullptr;
  fonts::slot[n] = nullptr;
  fonts::fontSize[n] = 0;

  std::string file = mapPath(path);
  logInfo("Loading face: filename=%s", path);
  FT_Face f = nullptr;
  FT_Error err = FT_New_Face(fonts::library, file.c_str(), 0, &f);
  if (err == FT_Err_Unknown_File_Format) {
    logError("FreeType: file format not supported");
    return;
  }
  if (err != 0) {
    logError("FreeType: file error");
    return;
  }
  logInfo("Face loaded");
  if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size)) != 0)
    logError("Error Setting Pixel Size");
  logInfo("Pixel size sat");
  FT_Set_Transform(f, nullptr, nullptr);
  fonts::face[n] = f;
  fonts::slot[n] = f->glyph;
  fonts::fontSize[n] = size;
}

void LoadFontTable() {
  for (const FontTableRow& row : kFontTable) TTFLoad(row.path, row.size, row.slot);
}

void putString(int n, int32_t x, int32_t y, const char* text, uint8_t red, uint8_t green,
               uint8_t blue, FrameBuffer* fb) {
  if (text == nullptr || fb == nullptr || fb->pixelSize != 4 || !slotUsable(n)) return;
  if (fb->recording != nullptr) {
    fb->recording->addText(n, x, y, text, red, green, blue);
    return;
  }
  std::lock_guard<std::mutex> lock(caches[n].m);
  FT_Pos penX = FT_Pos{x} * 64;
  FT_Pos penY = FT_Pos{y} * 64;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const auto length = static_cast<int32_t>(std::strlen(text));
  int32_t pos = 0;
  int valid = 0;
  uint32_t code = 0;
  Glyph scratch;
  while (utf8_get_next_char(bytes, length, &pos, &valid, &code) == 1) {
    const Glyph& g = glyphFor(n, code, scratch);
    if (!g.loaded) continue;
    blendGlyph(g, penX, penY, red, green, blue, fb);
    penX += g.advanceX;
    penY += g.advanceY;
  }
}

int getStringSpace(int n, const char* text) {
  if (text == nullptr || !slotUsable(n)) return 0;
  std::lock_guard<std::mutex> lock(caches[n].m);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const auto length = static_cast<int32_t>(std::strlen(text));
  int32_t pos = 0;
  int valid = 0;
  uint32_t code = 0;
  FT_Pos width = 0;
  Glyph scratch;
  while (utf8_get_next_char(bytes, length, &pos, &valid, &code) == 1) {
    const Glyph& g = glyphFor(n, code, scratch);
    if (g.loaded) width += g.advanceX;
  }
  return static_cast<int>(width / 64);
}
