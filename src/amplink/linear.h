// The Linear thread: the only user of the amplifier line.
#pragma once

struct Works;

// Thread body: sends one command, waits for its reply, decodes it, chooses
// the next; polls status and measured frequency when nothing is queued.
void Linear(Works& works);
// Formats and sends the command of a sending link state, with its side
// effects; false for a state that sends nothing. Linear thread only.
bool SendLinkCommand(Works& works, int state);
// Sends the attenuator command for `step` (0..3) as link state `state`.
void SetAttenuatorCMD(Works& works, int step, int state);
