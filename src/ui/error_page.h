// The error buttons: the newest active errors as red (error) or amber
// (warning) buttons above the button bar.
#pragma once

struct Works;

// Up to six buttons, newest at the left; only on a screen without overlay.
// The drawing lock must be held.
void DrawError(Works& works);
// One button over x1..x2 for the error `code`.
void DrawTastoErrore(Works& works, int x1, int x2, int code);
