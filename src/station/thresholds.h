// The protection thresholds the board applies, taken from the calibration
// row of the operating frequency.
#pragma once

struct Works;

// Sends new thresholds when the frequency enters another calibration segment.
void SearchCambioSoglie_TS(Works& works);
