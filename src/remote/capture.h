// The capture thread: the transceiver's audio (AudioIn) to the remote
// client, one "SO" frame per chunk of captureFrames frames.
#pragma once

struct Works;

void th_leggi(Works& works);
// The capture error exit: error 9 raised, the device closed, remote
// operation blocked and EnableRead off.
void ExitAUDIOread(Works& works);
