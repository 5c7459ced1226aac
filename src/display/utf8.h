// Strict UTF-8, one character per call.
#pragma once

#include <cstdint>

// Decodes one character of strict UTF-8 at `*pos`; returns 1 while there is
// input (the character may be invalid: then `*valid` is 0 and `*code` 0),
// and -1 at the end.
int utf8_get_next_char(const uint8_t* text, int32_t length, int32_t* pos, int* valid,
                       uint32_t* code);
