// Decoding of the amplifier board's replies into the record.
#pragma once

struct Works;

// Decodes one reply. `text` is the reply after its two CRC digits, ending
// in ';'; `length` counts the CRC digits too. Sets the link's next state.
// Linear thread only.
void DecodeCatCmd(Works& works, const char* text, int length);
