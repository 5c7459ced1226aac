// Screen pictures: PNG files in the working directory, loaded by name into
// the background (or the working) buffer of the display.
#pragma once

struct Works;

// Loads "<imageName>.png" at (imageX, imageY). A non-zero `target` writes the
// background buffer and presents nothing; zero writes the working buffer and
// presents it. Failures are logged and leave the buffer as it was.
void getPng(Works& works, int target);
