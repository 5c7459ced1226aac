// The fonts of the screens: which face at which pixel size in which slot.
// Slot 8 carries most labels and values; slot 9 the start-up messages.
#pragma once

struct FontTableRow {
  int slot;
  const char* path;
  int size;
};

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansBold =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kDejaVuSansOblique =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
inline constexpr const char* kPtSans = "/opt/fonts/PTS55F_W.ttf";
inline constexpr const char* kPtSansBold = "/opt/fonts/PTS75F_W.ttf";

// In load order. Slot 3 and slots 12 to 19 stay empty.
inline constexpr FontTableRow kFontTable[] = {
    {0, kDejaVuSansBold, 24},    {1, kDejaVuSans, 22},      {2, kPtSans, 22},
    {4, kPtSansBold, 24},        {5, kDejaVuSans, 8},       {6, kDejaVuSans, 14},
    {7, kDejaVuSansOblique, 24}, {8, kDejaVuSans, 20},      {9, kDejaVuSans, 30},
    {10, kDejaVuSans, 18},       {11, kDejaVuSansBold, 21},
};
