// The playback thread: the remote client's microphone audio, from the
// playback ring to the sound device named by AudioOut.
//
// The thread feeds the device itself, one period of 48 frames at a time,
// waiting on the device between periods: nothing runs in a signal handler.
#pragma once

struct Works;

void th_scrivi(Works& works);
// The playback error exit: error 10 raised, the device closed, remote
// operation blocked, playback not ready and EnableWrite off.
void ExitAUDIOwrite(Works& works);
