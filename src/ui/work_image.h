// The background of the main screen: the picture of the current view.
#pragma once

struct Works;

// The picture of a view on the amplifier of `powerClass`; null for a view
// that has none (the previous picture stays).
const char* ViewPictureName(int viewType, unsigned char powerClass);

// Loads the current view's picture into the background and the working
// buffer; sets the spectrum layout of views 4 and 5; unless the work mode
// is 1, switches the transceiver data link off. The drawing lock must be
// held.
void SetWorkImg(Works& works);

// Closes the status page: 1 when it was open, else 0.
int EscFromStatus(Works& works);
