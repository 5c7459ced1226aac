// Writing PNG files: the screen grabs of the bench, the generated artwork,
// and pictures of every kind for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Encodes `height` rows of raw pixel bytes already in the PNG's own layout
// for `colorType` and `bitDepth` (16-bit samples big-endian). A palette
// image gets a grey ramp as its palette. Returns the PNG bytes, empty on
// failure. `compression` is zlib's level, 0 to 9.
std::string EncodePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                      const std::vector<uint8_t>& raw, int compression = 6);

// A frame of the display (4 bytes blue, green, red, 0 per pixel, or RGB565
// little-endian) as an RGB picture, or RGBA with opaque alpha.
std::string EncodeFramePng(const uint8_t* frame, uint32_t width, uint32_t height,
                           uint32_t pixelSize, bool withAlpha, int compression = 6);

// Decodes any PNG into 8-bit RGBA; false when it is not one.
bool DecodePngRgba(const std::string& png, uint32_t& width, uint32_t& height,
                   std::vector<uint8_t>& rgba);

bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace sim
