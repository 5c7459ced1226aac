/*
 * Each of the three hooks returns at once and ignores its arguments.
 */
#include "remote/playback_hook.h"

void ResetPlaybackRing(Works&) {}

void resetPlayback(Works&) {}

void AcceptAudioFrame(Works&, const uint8_t*, int) {}
