// The background of the main screen: the picture of the current view.
#pragma once

#include <mutex>

struct Works;

// Holds the drawing lock of the display for one scope (nothing when the
// controller runs without a display). The display loop holds it for a whole
// frame; the key dispatch on the GPIO thread takes it around each step that
// changes the background.
class DrawingLock {
 public:
  explicit DrawingLock(Works& works);

 private:
  std::unique_lock<std::mutex> lock_;
};

// The picture of a view on the amplifier of `powerClass`; null for a view
// that has none (the previous picture stays).
const char* ViewPictureName(int viewType, unsigned char powerClass);

// Loads the current view's picture (on the settings screens 1 and 2, the
// plain page "statusB") into the background and the working buffer; sets the spectrum layout of
// views 4 and 5; unless the work mode is 1, switches the transceiver data link off. The drawing
// lock must be held.
void SetWorkImg(Works& works);

// SetWorkImg under the drawing lock, for callers that do not hold it.
void RestoreWorkImage(Works& works);

// Loads the picture `name` into the background and starts the next frame
// from it, under the drawing lock.
void LoadBackground(Works& works, const char* name);

// Closes the status page: 1 when it was open, else 0. The drawing lock must
// be held.
int EscFromStatus(Works& works);
