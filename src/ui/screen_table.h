// The screens of the button bar: every screen's six captions (two lines
// each) and long-press marks, in the screen table Kelomenu of the record.
#pragma once

#include <cstddef>

struct Works;

// Long-press marks: button 1 and button 6.
constexpr unsigned kMarkButton1 = 0x01;
constexpr unsigned kMarkButton6 = 0x20;

// Writes the start-up captions and marks of the 17 screens.
void InitScreenTable(Works& works);

// Sets one caption line (button 0..5, line 0 or 1) of a screen, cut to the
// caption's size; out-of-range numbers change nothing. Takes captionLock.
void SetCaption(Works& works, int screen, int button, int line, const char* text);
// Copies one caption line; empty for out-of-range numbers.
void GetCaption(Works& works, int screen, int button, int line, char* out, size_t size);
