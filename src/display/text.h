// Text on the display: TrueType faces loaded once into numbered slots, each
// one face at one pixel size, drawn anti-aliased into the working buffer.
// One line, left to right, no kerning.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "display/utf8.h"

struct FrameBuffer;

constexpr int kFontSlots = 20;

namespace fonts {
// The FreeType library and, per slot, the face, its glyph slot and the pixel
// size it was set to. Written at start-up only; read afterwards.
inline FT_Library library = nullptr;
inline FT_Face face[kFontSlots] = {};
inline FT_GlyphSlot slot[kFontSlots] = {};
inline int fontSize[kFontSlots] = {};
}  // namespace fonts

// Loads face 0 of the file at `path` into slot `n`, set to `size` pixels.
// Failures are logged; the slot then stays unusable.
void TTFLoad(const char* path, int size, int n);
// Loads the fonts of every screen into their slots.
void LoadFontTable();

// Draws `text` (UTF-8) with its baseline origin at (x, y) into the working
// buffer, blending with what is there.
void putString(int n, int32_t x, int32_t y, const char* text, uint8_t red, uint8_t green,
               uint8_t blue, FrameBuffer* fb);
// The width in pixels putString advances for `text`.
int getStringSpace(int n, const char* text);

// Keeps every rendered glyph per slot (on by default); the pixels are the
// same either way.
void SetGlyphCache(bool on);

// The text blend of one colour byte: coverage `a` of `component` over `old`.
inline uint8_t BlendByte(uint8_t a, uint8_t component, uint8_t old) {
  return static_cast<uint8_t>((a & component) + ((255 - a) * old) / 255);
}
